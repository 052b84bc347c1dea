/*
 * Keeps the creation history and the chosen model in memory and stores both lists in the user
 * defaults as binary property lists. A change edits the list in memory, encodes and saves the
 * whole of it, then queues a load that decodes the stored bytes and replaces the list with them;
 * for the history, that load also sorts and notifies observers. Saving must come before the
 * reload, or the reload would bring back the older list. The encode and decode methods do not
 * touch the defaults and report failure through an error text.
 */
#include "Lumo/art/CreationHistory.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/DamagedFile.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/PropertyListReader.h"
#include "Kit/Foundation/PropertyListWriter.h"
#include "Kit/Foundation/UserDefaults.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace lumo {

namespace {

// Names of the entries in the user defaults, also passed on when an undecodable entry is set
// aside. With a changed name the load methods would no longer find what earlier runs stored.
constexpr const char* kPromptListKey = "promptList";
constexpr const char* kDefaultModelKey = "defaultSelectedModel";
constexpr double kReferenceDateUnixSeconds = 978307200.0; // 2001-01-01 00:00:00 UTC

// Shifts the zero point from 1970 to 2001: a Unix time of 978307260 becomes 60.0. Earlier dates
// come out negative, which the inverse below accepts.
double toReferenceSeconds(kit::SystemTime time) {
    using namespace std::chrono;
    return duration<double>(time.time_since_epoch()).count() - kReferenceDateUnixSeconds;
}

std::optional<kit::SystemTime> fromReferenceSeconds(double seconds) {
    using namespace std::chrono;
    double unix = seconds + kReferenceDateUnixSeconds;
    // The clock counts nanoseconds in 64 bits, about ±292 years around 1970; a date beyond that is
    // not one we wrote, and converting it would overflow.
    static const double limit = 0.99 * duration<double>(kit::SystemTime::duration::max()).count();
    // The finite test is needed beside the limit: a comparison with NaN is false, so NaN would
    // otherwise get through to llround, which has no meaningful result for it.
    if (!std::isfinite(unix) || std::fabs(unix) > limit) return std::nullopt;
    // Rounding to whole microseconds removes the noise of the double. Around a Unix time of 1.7e9,
    // neighbouring doubles lie about 0.24 microseconds apart, so microseconds survive the round
    // trip and finer digits do not. The limit of about 9.1e9 seconds becomes 9.1e15 here, well
    // within 64 bits.
    auto micros = static_cast<std::int64_t>(std::llround(unix * 1e6));
    return kit::SystemTime(duration_cast<kit::SystemTime::duration>(microseconds(micros)));
}

using Reader = kit::BinaryPlistReader;

// Reads one dictionary's entries by key; keys are matched without copying when ASCII.
struct Entries {
    // Parallel lists: values[i] belongs to keys[i].
    std::vector<Reader::Ref> keys, values;
    std::optional<Reader::Ref> find(const Reader& reader, std::string_view key) const {
        std::string scratch;
        // Linear search in stored order, so the earlier of two equal keys counts. A key that
        // asciiString does not answer for, such as a UTF-16 one, is converted into scratch and
        // compared there.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (auto ascii = reader.asciiString(keys[i])) {
                if (*ascii == key) return values[i];
            } else if (reader.string(keys[i], scratch) && scratch == key) {
                return values[i];
            }
        }
        return std::nullopt;
    }
};

// The index is the record's zero-based position in the stored array, not its place in the sorted
// history.
std::string missingKey(const char* key, std::size_t index) {
    return std::string("No value associated with key \"") + key + "\" at index " + std::to_string(index) +
           ".";
}
std::string wrongType(const char* key, const char* expected, std::size_t index) {
    return std::string("Expected to decode ") + expected + " for key \"" + key + "\" at index " +
           std::to_string(index) + " but found something else.";
}

// In the failure returns the comma operator assigns the message first and then yields false. A
// missing key and a value of the wrong kind get different messages, and a successful read leaves
// error alone.
bool readText(const Reader& reader, const Entries& entries, const char* key, std::size_t index,
              std::string& out, std::string& error) {
    auto ref = entries.find(reader, key);
    if (!ref) return error = missingKey(key, index), false;
    if (!reader.string(*ref, out)) return error = wrongType(key, "String", index), false;
    return true;
}

bool readInteger(const Reader& reader, const Entries& entries, const char* key, std::size_t index,
                 std::int64_t& out, std::string& error) {
    auto ref = entries.find(reader, key);
    if (!ref) return error = missingKey(key, index), false;
    auto value = reader.integer(*ref);
    if (!value) return error = wrongType(key, "Int", index), false;
    // Assigned only once the kind is known to be right, so a failed read leaves the caller's
    // number as it was.
    out = *value;
    return true;
}

// Hands the reader back through the parameter because the returned refs mean something only
// together with it. The reader views the bytes through a span and does not own them, so data must
// outlive both.
std::optional<std::vector<Reader::Ref>> openArray(std::span<const std::uint8_t> data,
                                                  std::optional<Reader>& reader, std::string& error) {
    reader = Reader::open(data, error);
    if (!reader) return std::nullopt;
    std::vector<Reader::Ref> items;
    if (!reader->array(reader->top(), items)) {
        error = "Expected to decode Array but found something else.";
        return std::nullopt;
    }
    return items;
}

// A stored list that cannot be decoded is copied to a dated file beside the preferences and only
// then dropped from them, so the next save cannot overwrite the only copy and the next start is clean.
void setAsideUndecodable(const char* key, const std::vector<std::uint8_t>& bytes, const std::string& error) {
    auto kept = kit::DamagedFile::keepBytes(kit::Paths::dataDirectory(), key, ".plist", bytes);
    // Without a copy on disk the entry must stay, as it is still the only one. The next load then
    // meets the same bytes and tries again.
    if (!kept) {
        kit::log(std::string("Could not set aside the undecodable ") + key + "; it stays in the preferences");
        return;
    }
    kit::UserDefaults::standard().removeObjectForKey(key);
    kit::log(std::string("Set aside the undecodable ") + key + " as " + kept->filename().string() + " (" +
             error + ")");
}

} // namespace

// Allocated once and never deleted, so the instance stays usable while other statics are
// destroyed, and the `this` captured by its queued reloads remains valid. The first call is
// thread-safe, but the methods here take no lock around the lists.
CreationHistory& CreationHistory::shared() {
    static CreationHistory* instance = new CreationHistory();
    return *instance;
}

// Clears the lists in memory only. The entries in the user defaults remain, so a later load would
// bring them back.
void CreationHistory::resetForTesting() {
    promptList.clear();
    defaultSelectedModel.clear();
}

// Stored forms -------------------------------------------------------------------------------------

std::optional<CreationHistory::Bytes> CreationHistory::encodePromptList(std::span<const MyPhotoPrompt> list,
                                                                        std::string& error) {
    // Nothing is checked inside the loop, because the writer reports invalid UTF-8 only at
    // finish(). One bad text in one record therefore fails the encoding of the whole list.
    kit::BinaryPlistWriter writer;
    std::size_t textBytes = 0;
    for (const auto& prompt : list)
        textBytes += prompt.photoId.size() + prompt.promptPhotoUrl.size() + prompt.promptText.size() +
                     (prompt.result ? prompt.result->resultImage.size() : 0);
    // A record adds at most eight objects: four texts, the result dictionary, the flag, the date
    // and its own dictionary. The other eight are the seven key texts and the outer array, and the
    // key texts take 66 of the 128 spare bytes.
    writer.reserve(8 * list.size() + 8, textBytes + 128, 12 * list.size() + 1);
    std::vector<kit::BinaryPlistWriter::Ref> items;
    items.reserve(list.size());
    const auto kPhotoId = writer.string("photoId"), kUrl = writer.string("promptPhotoUrl"),
               kText = writer.string("promptText"), kResult = writer.string("result"),
               kUpscaled = writer.string("upscaled"), kDate = writer.string("createDate"),
               kResultImage = writer.string("resultImage");
    for (const auto& prompt : list) {
        // Three fields are fixed, and the rest take the next free slot, so count is both the next
        // position and the number in use. With a date but no result, upscaled lands in slot 3,
        // createDate in slot 4, and count ends at 5.
        std::array<kit::BinaryPlistWriter::Ref, 6> keys{kPhotoId, kUrl, kText, 0, 0, 0};
        std::array<kit::BinaryPlistWriter::Ref, 6> values{writer.string(prompt.photoId),
                                                          writer.string(prompt.promptPhotoUrl),
                                                          writer.string(prompt.promptText),
                                                          0,
                                                          0,
                                                          0};
        std::size_t count = 3;
        if (prompt.result) {
            auto image = writer.string(prompt.result->resultImage);
            keys[count] = kResult;
            values[count++] = writer.dictionary(std::span(&kResultImage, 1), std::span(&image, 1));
        }
        keys[count] = kUpscaled;
        values[count++] = writer.boolean(prompt.upscaled);
        if (prompt.createDate) {
            keys[count] = kDate;
            values[count++] = writer.date(toReferenceSeconds(*prompt.createDate));
        }
        // The spans stop at count. The zeros behind it are only fillers and would otherwise be
        // written as references to object 0.
        items.push_back(writer.dictionary(std::span(keys.data(), count), std::span(values.data(), count)));
    }
    auto bytes = writer.finish(writer.array(items));
    if (!bytes) error = writer.error();
    return bytes;
}

std::optional<std::vector<MyPhotoPrompt>>
CreationHistory::decodePromptList(std::span<const std::uint8_t> data, std::string& error) {
    // One bad record fails the whole decode, with a message for the first problem found, so the
    // caller never gets a silently shortened list. A missing result or createDate is accepted, and
    // unknown keys are skipped.
    std::optional<Reader> reader;
    auto items = openArray(data, reader, error);
    if (!items) return std::nullopt;
    // The enumerators index names and slots, so their order must match names. The three texts have
    // to stay first, because the loop from photoId to promptText uses the same numbers for texts.
    // The value of unknown lies outside the arrays and must be tested before indexing.
    enum Field {
        photoId,
        promptPhotoUrl,
        promptText,
        result,
        upscaled,
        createDate,
        fieldCount,
        unknown = -1
    };
    static constexpr const char* names[fieldCount] = {"photoId", "promptPhotoUrl", "promptText",
                                                      "result",  "upscaled",       "createDate"};
    // Keys are shared objects in practice: each key object is read once, then known by its ref.
    std::unordered_map<Reader::Ref, int> keyField;
    auto fieldOf = [&](Reader::Ref key) {
        // The entry starts as unknown, and the text is compared only when the ref is new. For 500
        // records sharing five key objects that means five string reads instead of 2500. A key
        // that is not text, or not in names, stays unknown.
        auto [it, inserted] = keyField.try_emplace(key, unknown);
        if (inserted) {
            std::string name;
            if (reader->string(key, name))
                for (int f = 0; f < fieldCount; ++f)
                    if (name == names[f]) it->second = f;
        }
        return it->second;
    };
    std::vector<MyPhotoPrompt> list;
    list.reserve(items->size());
    // Declared outside the loop so that their storage is reused, which relies on dictionary()
    // replacing the earlier contents.
    Entries entries, resultEntries;
    for (std::size_t index = 0; index < items->size(); ++index) {
        if (!reader->dictionary((*items)[index], entries.keys, entries.values)) {
            error = "Expected to decode Dictionary at index " + std::to_string(index) +
                    " but found something else.";
            return std::nullopt;
        }
        // Fresh for each record, so an absent field cannot pick up the previous record's value.
        // The test for an empty slot keeps the first of two equal keys, as Entries::find does.
        std::optional<Reader::Ref> slots[fieldCount];
        for (std::size_t i = 0; i < entries.keys.size(); ++i)
            if (int f = fieldOf(entries.keys[i]); f != unknown && !slots[f]) slots[f] = entries.values[i];
        MyPhotoPrompt prompt;
        std::string* texts[3] = {&prompt.photoId, &prompt.promptPhotoUrl, &prompt.promptText};
        for (int f = photoId; f <= promptText; ++f) {
            if (!slots[f]) return error = missingKey(names[f], index), std::nullopt;
            if (!reader->string(*slots[f], *texts[f]))
                return error = wrongType(names[f], "String", index), std::nullopt;
        }
        if (!slots[upscaled]) return error = missingKey("upscaled", index), std::nullopt;
        auto flag = reader->boolean(*slots[upscaled]);
        if (!flag) return error = wrongType("upscaled", "Bool", index), std::nullopt;
        prompt.upscaled = *flag;
        // The result may be absent, but once present it must be a dictionary with a resultImage
        // text, or the whole decode fails.
        if (slots[result]) {
            if (!reader->dictionary(*slots[result], resultEntries.keys, resultEntries.values))
                return error = wrongType("result", "Dictionary", index), std::nullopt;
            Result decoded;
            if (!readText(*reader, resultEntries, "resultImage", index, decoded.resultImage, error))
                return std::nullopt;
            prompt.result = std::move(decoded);
        }
        if (slots[createDate]) {
            auto seconds = reader->date(*slots[createDate]);
            // An object that is not a date and a date the clock cannot hold both end up as none
            // here, and so share one message.
            auto time = seconds ? fromReferenceSeconds(*seconds) : std::nullopt;
            if (!time) return error = wrongType("createDate", "Date", index), std::nullopt;
            prompt.createDate = *time;
        }
        list.push_back(std::move(prompt));
    }
    return list;
}

std::optional<CreationHistory::Bytes>
CreationHistory::encodeModelList(std::span<const PickCategoryModel> list, std::string& error) {
    kit::BinaryPlistWriter writer;
    // keys[i] names values[i] in the loop below, so a new field goes at the same position in both
    // arrays. There are no optional fields: each model writes all eight, and an empty list still
    // encodes as an empty array.
    const std::array<kit::BinaryPlistWriter::Ref, 8> keys{writer.string("id"),
                                                          writer.string("gender"),
                                                          writer.string("imageUrl"),
                                                          writer.string("category"),
                                                          writer.string("prompt"),
                                                          writer.string("negativePrompt"),
                                                          writer.string("imagesPerPrompt"),
                                                          writer.string("seed")};
    std::vector<kit::BinaryPlistWriter::Ref> items;
    for (const auto& model : list) {
        const std::array<kit::BinaryPlistWriter::Ref, 8> values{writer.string(model.id),
                                                                writer.string(model.gender),
                                                                writer.string(model.imageUrl),
                                                                writer.string(model.category),
                                                                writer.string(model.prompt),
                                                                writer.string(model.negativePrompt),
                                                                writer.integer(model.imagesPerPrompt),
                                                                writer.integer(model.seed)};
        items.push_back(writer.dictionary(keys, values));
    }
    auto bytes = writer.finish(writer.array(items));
    if (!bytes) error = writer.error();
    return bytes;
}

std::optional<std::vector<PickCategoryModel>>
CreationHistory::decodeModelList(std::span<const std::uint8_t> data, std::string& error) {
    // Each field is searched by name in every record, without the key cache of decodePromptList.
    // That suits a short list, and selectDefaultModel keeps this one at a single entry.
    std::optional<Reader> reader;
    auto items = openArray(data, reader, error);
    if (!items) return std::nullopt;
    std::vector<PickCategoryModel> list;
    Entries entries;
    for (std::size_t index = 0; index < items->size(); ++index) {
        if (!reader->dictionary((*items)[index], entries.keys, entries.values)) {
            error = "Expected to decode Dictionary at index " + std::to_string(index) +
                    " but found something else.";
            return std::nullopt;
        }
        PickCategoryModel model;
        // The chain stops at the first failing read, so error describes that field and no later
        // read can overwrite it. All eight keys are required.
        if (!readText(*reader, entries, "id", index, model.id, error) ||
            !readText(*reader, entries, "gender", index, model.gender, error) ||
            !readText(*reader, entries, "imageUrl", index, model.imageUrl, error) ||
            !readText(*reader, entries, "category", index, model.category, error) ||
            !readText(*reader, entries, "prompt", index, model.prompt, error) ||
            !readText(*reader, entries, "negativePrompt", index, model.negativePrompt, error) ||
            !readInteger(*reader, entries, "imagesPerPrompt", index, model.imagesPerPrompt, error) ||
            !readInteger(*reader, entries, "seed", index, model.seed, error))
            return std::nullopt;
        list.push_back(std::move(model));
    }
    return list;
}

// Takes one of two routes: a short unsorted tail is merged in, anything longer is fully sorted
// through positions. Both are stable, so records with equal dates keep their order.
void CreationHistory::sortNewestFirst(std::vector<MyPhotoPrompt>& list) {
    // An undated record counts as "now": one instant for the whole sort keeps the order consistent.
    // Small (date, position) pairs are sorted, then the records are moved into place along the
    // permutation's cycles: no second list, which for a long history would double the memory touched.
    const auto now = std::chrono::system_clock::now();
    const std::size_t count = list.size();
    // As stored, the list is already newest first apart from the records added since the last
    // load, which were appended: those few are moved into place and the rest slides along.
    auto newer = [&](const MyPhotoPrompt& a, const MyPhotoPrompt& b) {
        return a.createDate.value_or(now) > b.createDate.value_or(now);
    };
    // For dates 9, 7, 4, 8 the sorted part ends before the 8, and the merge gives 9, 8, 7, 4. A
    // sorted or empty list has an empty tail, which leaves the merge nothing to do.
    const auto sortedEnd = std::is_sorted_until(list.begin(), list.end(), newer);
    if (constexpr std::ptrdiff_t kFewAdded = 16; list.end() - sortedEnd <= kFewAdded) {
        std::stable_sort(sortedEnd, list.end(), newer);
        std::inplace_merge(list.begin(), sortedEnd, list.end(), newer);
        return;
    }
    // After the sort, order[i].second is the old position of the record that belongs at i.
    std::vector<std::pair<kit::SystemTime, std::size_t>> order;
    order.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        order.emplace_back(list[i].createDate.value_or(now), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<bool> placed(count, false);
    // Shown on just three records, dates 5, 1, 9 give old positions 2, 0, 1. From start 0 the 5 is
    // held, 9 moves to position 0 and 1 to position 2; the next source is the start again, so the
    // held 5 goes to position 1, leaving 9, 5, 1. The placed flags keep the outer loop from
    // running a finished cycle again.
    for (std::size_t start = 0; start < count; ++start) {
        if (placed[start]) continue;
        placed[start] = true;
        if (order[start].second == start) continue;
        // Position `at` takes the record that was at order[at].second, until the cycle closes.
        MyPhotoPrompt held = std::move(list[start]);
        std::size_t at = start;
        for (std::size_t from = order[at].second; from != start; from = order[at].second) {
            list[at] = std::move(list[from]);
            at = from;
            placed[at] = true;
        }
        list[at] = std::move(held);
    }
}

// History ------------------------------------------------------------------------------------------

void CreationHistory::savePromptList() {
    std::string error;
    // The whole list is encoded before the defaults are touched, so a failure here cannot leave a
    // partly written history.
    auto bytes = encodePromptList(promptList, error);
    if (!bytes) {
        // Keep what is stored: dropping the key would lose the user's whole history.
        kit::log("Error when encoding prompt items: " + error);
        return;
    }
    if (!kit::UserDefaults::standard().setObject(kit::DefaultsValue(std::move(*bytes)), kPromptListKey))
        kit::log("Error when saving prompt items: the stored history was kept as it was");
}

void CreationHistory::reloadPromptList() {
    // Queued rather than called directly, so addPrompt and removePrompts do not have the list
    // replaced while they are still running.
    kit::MainQueue::main().async([this] { loadPromptList(); });
}

void CreationHistory::loadPromptList() {
    auto data = kit::UserDefaults::standard().dataForKey(kPromptListKey);
    // With nothing stored the list in memory stays as it is, and no notification goes out.
    if (!data) return;
    std::string error;
    auto decoded = decodePromptList(*data, error);
    if (!decoded) {
        kit::log("Error when decoding prompt items: " + error);
        setAsideUndecodable(kPromptListKey, *data, error);
        return;
    }
    // Assigned only after the complete decode, so a failure leaves the current list alone. Sorting
    // comes before the notification so that observers read the final order; that order reaches the
    // defaults with the next save.
    promptList = std::move(*decoded);
    sortNewestFirst(promptList);
    kit::log("prompt item count is: " + std::to_string(promptList.size()));
    kit::NotificationCenter::defaultCenter().post(didChangeNotification);
}

// Observers are told twice: at once, with the new record at the end of the list, and again when
// the queued load has succeeded and sorted it.
void CreationHistory::addPrompt(MyPhotoPrompt prompt) {
    promptList.push_back(std::move(prompt));
    savePromptList();
    kit::NotificationCenter::defaultCenter().post(didChangeNotification);
    reloadPromptList();
}

// Removes each record with this id, and saves and notifies even when none matched. Removing the
// last record stores an empty array, which loads as an empty history, whereas a missing entry
// would leave the list in memory unchanged.
void CreationHistory::removePrompts(const std::string& photoId) {
    std::erase_if(promptList, [&](const MyPhotoPrompt& prompt) { return prompt.photoId == photoId; });
    savePromptList();
    kit::NotificationCenter::defaultCenter().post(didChangeNotification);
    reloadPromptList();
}

// Model-image choice -------------------------------------------------------------------------------

void CreationHistory::saveDefaultSelectedModel() {
    std::string error;
    auto bytes = encodeModelList(defaultSelectedModel, error);
    if (!bytes) {
        kit::log("Error when encoding selected models: " + error);
        return;
    }
    if (!kit::UserDefaults::standard().setObject(kit::DefaultsValue(std::move(*bytes)), kDefaultModelKey))
        kit::log("Error when saving selected models: the stored choice was kept as it was");
}

void CreationHistory::reloadDefaultSelectedModel() {
    kit::MainQueue::main().async([this] { loadDefaultSelectedModel(); });
}

// Follows the same path as loadPromptList, but keeps the stored order and posts no notification.
void CreationHistory::loadDefaultSelectedModel() {
    auto data = kit::UserDefaults::standard().dataForKey(kDefaultModelKey);
    if (!data) return;
    std::string error;
    auto decoded = decodeModelList(*data, error);
    if (!decoded) {
        kit::log("Error when decoding prompt items: " + error);
        setAsideUndecodable(kDefaultModelKey, *data, error);
        return;
    }
    defaultSelectedModel = std::move(*decoded);
    kit::log("SelectedModel item count is: " + std::to_string(defaultSelectedModel.size()));
}

// The stored form is a list, yet clearing it first means that it holds just the latest choice.
void CreationHistory::selectDefaultModel(const PickCategoryModel& model) {
    defaultSelectedModel.clear();
    defaultSelectedModel.push_back(model);
    saveDefaultSelectedModel();
    reloadDefaultSelectedModel();
}

} // namespace lumo
