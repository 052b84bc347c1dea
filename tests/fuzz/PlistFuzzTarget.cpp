// Fuzz entry for the binary property-list decoder that reads the stored creation history and the
// stored model-image choice: both list decoders, a bounded walk over whatever object graph the
// reader accepts, and a round trip of every list that decodes.
#include "Kit/Foundation/PropertyListReader.h"
#include "Kit/Foundation/PropertyListWriter.h"
#include "Lumo/art/CreationHistory.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

void walk(const kit::BinaryPlistReader& reader) {
    using Kind = kit::BinaryPlistReader::Kind;
    std::deque<kit::BinaryPlistReader::Ref> pending{reader.top()};
    std::set<kit::BinaryPlistReader::Ref> seen;
    std::vector<kit::BinaryPlistReader::Ref> keys, values;
    std::string text;
    // Object graphs may share objects and even form cycles: each object is looked at once.
    while (!pending.empty() && seen.size() < 4096) {
        auto ref = pending.front();
        pending.pop_front();
        if (!seen.insert(ref).second) continue;
        switch (reader.kind(ref)) {
        case Kind::boolean:
            (void)reader.boolean(ref);
            break;
        case Kind::integer:
            (void)reader.integer(ref);
            break;
        case Kind::real:
            (void)reader.real(ref);
            break;
        case Kind::date:
            (void)reader.date(ref);
            break;
        case Kind::ascii:
        case Kind::utf16:
            (void)reader.string(ref, text);
            (void)reader.asciiString(ref);
            break;
        case Kind::array:
            if (reader.array(ref, values)) pending.insert(pending.end(), values.begin(), values.end());
            break;
        case Kind::dictionary:
            if (reader.dictionary(ref, keys, values)) {
                pending.insert(pending.end(), keys.begin(), keys.end());
                pending.insert(pending.end(), values.begin(), values.end());
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    std::string error;
    if (auto prompts = lumo::CreationHistory::decodePromptList(bytes, error)) {
        // What decodes must survive being written and read again unchanged.
        std::string encodeError;
        auto again = lumo::CreationHistory::encodePromptList(*prompts, encodeError);
        if (again) {
            auto back = lumo::CreationHistory::decodePromptList(*again, encodeError);
            if (!back || back->size() != prompts->size()) std::abort();
        }
    }
    if (auto models = lumo::CreationHistory::decodeModelList(bytes, error)) {
        std::string encodeError;
        auto again = lumo::CreationHistory::encodeModelList(*models, encodeError);
        if (again) {
            auto back = lumo::CreationHistory::decodeModelList(*again, encodeError);
            if (!back || *back != *models) std::abort();
        }
    }
    if (auto reader = kit::BinaryPlistReader::open(bytes, error)) walk(*reader);
    return 0;
}
