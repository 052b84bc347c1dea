#pragma once

#include <string>

namespace server {

class Documents;
class ObjectStore;
class JobQueue;

// What a callable may reach besides its data: the documents (writes notify listeners), object
// storage and the background job table. All three are thread-safe and outlive every call.
struct FunctionContext {
    Documents& documents;
    ObjectStore& storage;
    JobQueue& jobs;
    // The base of URLs this server hands out ("http://127.0.0.1:8080").
    std::string baseURL;
};

} // namespace server
