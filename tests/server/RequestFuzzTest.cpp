// A short deterministic run of the request fuzz target over a seed corpus with mutations; the
// sanitizers turn any memory fault or undefined behaviour into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Defined in RequestFuzzTarget.cpp. Its harness is static, so what one input stores is still there
// for the inputs after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> seeds() {
    // Must be the same token as fuzzToken in RequestFuzzTarget.cpp, which the harness registers
    // for its user; otherwise the seeds would stop at authentication.
    const std::string auth = "Authorization: Bearer " + std::string(64, '0') + "\r\n";
    // Computes the length from the body, so seeds start out correctly framed: the three-byte image
    // gets "Content-Length: 3". An empty body gets no such header.
    auto with = [&](const std::string& line, const std::string& body = "", const std::string& extra = "") {
        return line + " HTTP/1.1\r\nHost: x\r\n" + auth + extra +
               (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" +
               body;
    };
    // Order matters, since the requests share one store: the model is written before it is merged,
    // patched and read. The chunked seed is spelled out by hand because the helper frames bodies
    // by length; its one chunk holds four bytes, cut off inside a JSON key.
    return {
        "GET /healthz HTTP/1.1\r\n\r\n",
        "POST /v1/accounts:signInAnonymously HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        with("PUT /v1/documents/userModels/fuzzer/models/m",
             R"({"fields":{"a":1,"b":[1.5,"x",{"c":null}]}})"),
        with("PUT /v1/documents/userModels/fuzzer/models/m?merge=true", R"({"fields":{"b":{"d":true}}})"),
        with("PATCH /v1/documents/userModels/fuzzer/models/m", R"({"fields":{"a":2}})"),
        with("GET /v1/documents/userModels/fuzzer/models/m"),
        with("DELETE /v1/documents/userVideoId/v1"),
        with(
            "POST /v1/query",
            R"({"collection":"userModels/fuzzer/models","where":{"field":"a","equals":1},"orderBy":{"field":"a","descending":true},"limit":3})"),
        with("GET "
             "/v1/"
             "listen?collection=userVideoId&whereField=userId&whereEquals=%22fuzzer%22&orderBy=a&descending="
             "true&limit=2"),
        with("GET /v1/listen?document=fcmTokens/fuzzer"),
        with("POST /v1/functions/sendTrain", R"({"data":{"userId":"fuzzer"}})"),
        with("PUT /v1/storage/fuzzer/a.jpg", "\xff\xd8\xff", "Content-Type: image/jpg\r\n"),
        with("GET /v1/storage/fuzzer/a.jpg?alt=url"),
        "GET /v1/storage/fuzzer/a.jpg?token=abc HTTP/1.1\r\n\r\n",
        with("POST /v1/analytics/events", R"({"name":"e","parameters":{"p":"v"}})"),
        with("POST /v1/analytics/userProperties", R"({"name":"country","value":"DE"})"),
        with("GET /v1/config"),
        "POST /v1/query HTTP/1.1\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"co\r\n0\r\n\r\n",
        with("PUT /v1/documents/a%2Fb/%2e%2e", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]"),
    };
}

// Works on its own copy, so the corpus stays intact. Randomness comes from the caller's generator,
// which lets a run be repeated.
std::string mutate(std::string input, std::mt19937& random, const std::vector<std::string>& corpus) {
    std::uniform_int_distribution<int> kind(0, 6);
    // Both bounds are included: at(size) may pick the position after the last byte, which suits
    // inserting, while at(size - 1) picks an existing byte. The latter needs non-empty input, as 0
    // - 1 would wrap around.
    auto at = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    const char interesting[] = {'\0', '\r', '\n', ':',    '%', '/', '{', '[',
                                '"',  '\\', ' ',  '\xff', '.', '0', '9'};
    // One to four mutations are stacked, each applied to the result of the one before.
    int rounds = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rounds; ++r) {
        switch (kind(random)) {
        case 0: // flip a byte
            // Changes a single bit; flipping bit 5, for example, turns 'G' into 'g'.
            if (!input.empty()) input[at(input.size() - 1)] ^= static_cast<char>(1 << (random() % 8));
            break;
        case 1: // insert an interesting byte
            input.insert(at(input.size()), 1, interesting[random() % sizeof interesting]);
            break;
        case 2: // delete a run
            if (!input.empty()) {
                std::size_t from = at(input.size() - 1);
                // Removes 1 to 16 bytes; erase stops at the end of the string, so a run starting 3
                // bytes before it removes at most 3.
                input.erase(from, random() % 16 + 1);
            }
            break;
        case 3: // duplicate a run
            if (!input.empty()) {
                std::size_t from = at(input.size() - 1);
                input.insert(at(input.size()), input.substr(from, random() % 64 + 1));
            }
            break;
        case 4: // splice with another seed
        {
            const std::string& other = corpus[random() % corpus.size()];
            // Joins a prefix of this input to a suffix of the other, often leaving a length header
            // that no longer matches the body. Either part can be empty.
            input = input.substr(0, at(input.size())) + other.substr(at(other.size()));
            break;
        }
        case 5: // truncate
            input.resize(at(input.size()));
            break;
        default: // repeat a nesting character
            // Adds 0 to 299 copies of one opening bracket, so a parser that recurses per level
            // meets deep nesting.
            input.insert(at(input.size()), random() % 300, "[{"[random() % 2]);
            break;
        }
    }
    return input;
}

TEST(RequestFuzzTest, SeedsAndMutationsNeverCrashTheParsers) {
    auto corpus = seeds();
    // The unchanged seeds run first, so the mutated ones meet a store the seeds have already
    // worked on.
    for (const auto& seed : corpus)
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    // A fixed seed makes a failing iteration come back on the next run of the same build.
    std::mt19937 random(20261214);
    for (int i = 0; i < 3000; ++i) {
        // Cycles through the corpus: 19 seeds over 3000 rounds means each is the starting point
        // 157 or 158 times. Mutations do not build up between rounds, but the harness's stored
        // state does.
        std::string input = mutate(corpus[static_cast<std::size_t>(i) % corpus.size()], random, corpus);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    // Replies are not examined; reaching this point without a crash is the whole check.
    SUCCEED();
}

} // namespace
