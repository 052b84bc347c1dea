// Fuzz entry for the request parsers: HTTP framing and limits, the request target, paths, JSON
// bodies, and the API's handling of whatever gets through. Built as a libFuzzer program with
// clang (server_request_fuzzer) and run over a seed corpus with mutations in the unit tests.
#include "Cloud/Json.h"
#include "Server/Accounts.h"
#include "Server/Api.h"
#include "Server/Crypto.h"
#include "Server/Documents.h"
#include "Server/FunctionRegistry.h"
#include "Server/JobQueue.h"
#include "Server/ObjectStore.h"
#include "Server/RequestParser.h"
#include "Server/SqliteStore.h"
#include "Server/UrlCoding.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A token the seeds carry, so mutated requests reach past authentication.
const std::string fuzzToken(64, '0');

struct Harness {
    std::filesystem::path folder;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::Accounts> accounts;
    std::unique_ptr<server::Documents> documents;
    std::unique_ptr<server::ObjectStore> storage;
    std::unique_ptr<server::JobQueue> jobs;
    server::FunctionRegistry functions;
    std::unique_ptr<server::FunctionContext> context;
    std::unique_ptr<server::Api> api;
    server::ServerOptions options;

    Harness() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern)
                                           : std::filesystem::temp_directory_path() / "lumo-fuzz";
        store = std::make_unique<server::SqliteStore>(folder / "lumo.sqlite");
        store->addUser("fuzzer", server::crypto::sha256Hex(fuzzToken));
        accounts = std::make_unique<server::Accounts>(*store);
        documents = std::make_unique<server::Documents>(*store);
        storage = std::make_unique<server::ObjectStore>(*store, folder / "objects", "http://127.0.0.1:1");
        jobs = std::make_unique<server::JobQueue>(*store);
        context = std::make_unique<server::FunctionContext>(
            server::FunctionContext{*documents, *storage, *jobs, ""});
        api = std::make_unique<server::Api>(*store, *accounts, *documents, *storage, functions, *context,
                                            cloud::Value::Map{});
        options.maxJsonBody = 64 * 1024;
        options.maxUploadBody = 64 * 1024;
    }
    ~Harness() {
        api.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The pieces on their own, on raw input.
    (void)server::url::parseTarget(bytes);
    (void)server::url::decodePath(bytes);
    (void)cloud::json::parseValue(bytes);

    auto parsed = server::parseRequest(bytes, harness.options);
    if (parsed.state != server::ParsedRequest::State::complete) return 0;
    server::ApiAction action = harness.api->handle(parsed.request);
    if (auto call = std::get_if<server::FunctionCall>(&action)) (void)harness.api->callFunction(*call);
    if (auto listen = std::get_if<server::ListenCall>(&action)) (void)harness.documents->read(listen->target);
    return 0;
}
