/*
 * Wraps libcurl in blocking calls for the server's sign-in, functions, storage, documents and
 * listener stream. signIn() stores the user id and token, and later requests send the token as a
 * Bearer header, so it normally comes first. The ordinary calls all go through perform(), while
 * listen() sets up its own transfer because it reads events as they arrive. Each transfer has its
 * own curl handle, so a listener on another thread can run beside other requests as long as uid
 * and token stay unchanged.
 */
#pragma once

// A small blocking HTTP client for talking to lumo-server on loopback in tests.
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace server::testing {

struct HttpReply {
    // Stays 0 when the transfer itself failed, which no HTTP answer can produce.
    long status = 0;
    std::string body;
    // Text that is not JSON gives a discarded value and no exception here, but calling value() on
    // that result throws.
    [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class HttpTestClient {
  public:
    explicit HttpTestClient(std::string base) : base_(std::move(base)) {}

    // Public so that a test can carry one client's session over to another without signing in
    // again.
    std::string uid, token;

    void signIn() {
        auto reply = request("POST", "/v1/accounts:signInAnonymously", "{}");
        auto j = reply.json();
        uid = j.value("uid", "");
        token = j.value("token", "");
    }

    HttpReply request(const std::string& method, const std::string& target, const std::string& body = {},
                      const std::string& contentType = "application/json") const {
        // Download addresses are complete and used as they are; "/v1/..." is put behind the base
        // address. The empty last argument is 0, which perform() turns into its 120-second limit.
        return perform(target.rfind("http", 0) == 0 ? target : base_ + target, method, body, contentType, {});
    }

    // {"data": data} to a callable; answers the HTTP status and the JSON reply.
    std::pair<long, nlohmann::json> call(const std::string& name, const nlohmann::json& data) const {
        auto reply = request("POST", "/v1/functions/" + name, nlohmann::json{{"data", data}}.dump());
        return {reply.status, reply.json()};
    }

    std::string upload(const std::string& path, const std::string& bytes,
                       const std::string& contentType) const {
        auto reply = request("PUT", "/v1/storage/" + path, bytes, contentType);
        // An answer without a downloadURL gives an empty string, so a refused upload shows up at
        // the caller's next use of it.
        return reply.json().value("downloadURL", "");
    }

    long putDocument(const std::string& path, const nlohmann::json& fields, bool merge) const {
        return request("PUT", "/v1/documents/" + path + (merge ? "?merge=true" : ""),
                       nlohmann::json{{"fields", fields}}.dump())
            .status;
    }

    nlohmann::json document(const std::string& path) const {
        auto reply = request("GET", "/v1/documents/" + path);
        // Each status other than 200 gives a JSON null, which callers test with is_null().
        return reply.status == 200 ? reply.json() : nlohmann::json();
    }

    // Reads a listener stream until `until` returns true for an event's data or the time is up.
    bool listen(const std::string& query, const std::function<bool(const nlohmann::json&)>& until,
                std::chrono::seconds limit) const {
        // The callback's state lives on this stack frame, which is enough because
        // curl_easy_perform returns only when the transfer is over.
        struct Reader {
            std::string buffer;
            const std::function<bool(const nlohmann::json&)>* until;
            bool matched = false;
        } reader{{}, &until};
        // The plus sign turns the lambda into a plain function pointer, which curl's variadic
        // setopt needs.
        auto onData = +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* r = static_cast<Reader*>(user);
            r->buffer.append(data, size * count);
            std::size_t end;
            // Network chunks do not follow event borders: one may hold half an event or several.
            // Only text up to a blank line is taken out, and the rest waits for the next chunk.
            while ((end = r->buffer.find("\n\n")) != std::string::npos) {
                std::string event = r->buffer.substr(0, end);
                r->buffer.erase(0, end + 2);
                auto at = event.find("data: ");
                // An event without a data line carries nothing to test and is dropped.
                if (at == std::string::npos) continue;
                auto json = nlohmann::json::parse(event.substr(at + 6), nullptr, false);
                if (!json.is_discarded() && (*r->until)(json)) {
                    r->matched = true;
                    // Returning fewer bytes than were received makes curl abort the transfer.
                    return 0; // stop the transfer
                }
            }
            return size * count;
        };
        CURL* curl = curl_easy_init();
        std::string url = base_ + "/v1/listen?" + query;
        curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reader);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::chrono::milliseconds(limit).count()));
        // The result is ignored because an abort after a match and a timeout are both normal ends;
        // matched tells them apart.
        curl_easy_perform(curl);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return reader.matched;
    }

  private:
    HttpReply perform(const std::string& url, const std::string& method, const std::string& body,
                      const std::string& contentType, long timeoutMs) const {
        HttpReply reply;
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (method == "POST" || method == "PUT" || method == "PATCH") {
            // curl keeps only the pointer, and body outlives the blocking call. The explicit size
            // lets pictures with zero bytes go out whole.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        }
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
                static_cast<std::string*>(user)->append(data, size * count);
                return size * count;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 120000L);
        if (curl_easy_perform(curl) == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        // curl does not copy the header list, so it may be freed only after the transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return reply;
    }

    std::string base_;
};

} // namespace server::testing
