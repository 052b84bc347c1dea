/*
 * Asks the backend how many requests are waiting and hands the completion either a checked count
 * or none. A failed call, a missing field and a number out of range all come out as none.
 */
#include "Lumo/backend/QueuePosition.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Lumo/backend/Backend.h"

#include <limits>

namespace lumo {

void QueuePosition::fetch(const std::string& functionName,
                          std::function<void(std::optional<int>)> completion) {
    auto client = Backend::client();
    if (!client) {
        // Goes through the main queue, as the header promises, instead of running inside the call.
        kit::MainQueue::main().async([completion] {
            if (completion) completion(std::nullopt);
        });
        return;
    }
    client->call(callable, cloud::Value::Map{{"function", functionName}},
                 [completion](cloud::Result<cloud::Value> result) {
                     std::optional<int> ahead;
                     if (!result) {
                         kit::log("Error when fetching the queue position: " + result.error().description());
                     } else if (const auto& value = result.value()["ahead"];
                                value.isInteger() && value.asInteger() >= 0 &&
                                value.asInteger() <= std::numeric_limits<int>::max()) {
                         ahead = static_cast<int>(value.asInteger());
                     }
                     if (completion) completion(ahead);
                 });
}

} // namespace lumo
