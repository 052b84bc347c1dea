// Damaged device and server files, each run through a real lumo start offscreen: the app shows its
// window, one clear log line says what was set aside, the damaged file is kept, and the next start
// is clean.
#include "AppProcess.h"

#include "Kit/Foundation/UserDefaults.h"
#include "Lumo/art/CreationHistory.h"
#include "Server/SqliteStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sys/stat.h>

using namespace robustness;

namespace {

// How a file is spoiled before the app starts. damage() turns the value into file contents, and
// runTable() looks at it once more, because the unreadable case also changes the user the app runs
// as. A new value needs a case in name() and in damage(), as neither switch has a default.
enum class Damage { randomBytes, zeroLength, truncated, unreadable };

const char* name(Damage d) {
    switch (d) {
    case Damage::randomBytes:
        return "random bytes";
    case Damage::zeroLength:
        return "zero-length file";
    case Damage::truncated:
        return "truncated file";
    case Damage::unreadable:
        return "unreadable file (permissions)";
    }
    return "";
}

// A xorshift generator with a fixed seed, so a failing run can be repeated with the same bytes.
// The seed must not be zero: shifts and xors of zero stay zero, and the "noise" would be a block
// of zeros.
std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 2463534242u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

// Makes the parent folders first, because the server store lies in data/server, which does not
// exist before the app has run. An empty vector still leaves a file of length zero, which the
// zero-length case relies on.
void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file damaged the given way: `valid` is what a healthy file holds.
void damage(const std::filesystem::path& file, const std::vector<std::uint8_t>& valid, Damage how) {
    switch (how) {
    case Damage::randomBytes:
        return writeFile(file, noise(4096));
    case Damage::zeroLength:
        return writeFile(file, {});
    case Damage::truncated:
        // Keeps the first half, rounded down: a file of 8193 bytes is cut to 4096.
        return writeFile(file,
                         {valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)});
    case Damage::unreadable:
        // The contents are healthy, so the permissions alone stop the reading. Writing comes
        // before the chmod, since a file of mode 0 could not be opened for writing by an ordinary
        // user.
        writeFile(file, valid);
        ::chmod(file.c_str(), 0);
        return;
    }
}

// The bytes of a healthy preferences store with enough rows to span many pages.
std::vector<std::uint8_t> healthyPreferences(const std::filesystem::path& scratch,
                                             const std::optional<kit::Bytes>& promptList = std::nullopt) {
    auto file = scratch / "preferences.sqlite";
    {
        // The inner scope closes the store before its file is read back. Building it in the
        // scratch folder means that just the bytes of this one file reach the data folder, with
        // nothing else the store may have put beside it.
        kit::UserDefaults defaults(file);
        for (int i = 0; i < 200; ++i)
            defaults.setObject(std::string(100, 'x'), "key-" + std::to_string(i));
        // Without a promptList the key is absent. An empty blob is different: the optional then
        // holds a value, and a value of length zero is stored.
        if (promptList) defaults.setObject(*promptList, "promptList");
    }
    return readFile(file);
}

// Made like the preferences: filled through the real class, closed, then read as bytes. The 200
// prompts of 200 characters come to 40,000 bytes, so cutting the file in half loses stored
// content.
std::vector<std::uint8_t> healthyServerStore(const std::filesystem::path& scratch) {
    auto file = scratch / "lumo.sqlite";
    {
        server::SqliteStore store(file);
        for (int i = 0; i < 200; ++i)
            store.putDocument(*cloud::Path::parse("realisticAiCategories/c" + std::to_string(i)),
                              {{"prompt", std::string(200, 'p')}});
    }
    return readFile(file);
}

// Uses the app's own encoder, so a cut result is the start of a real history and not merely some
// unknown bytes.
std::vector<std::uint8_t> healthyHistory() {
    std::vector<lumo::MyPhotoPrompt> list(3);
    for (int i = 0; i < 3; ++i) {
        list[i].photoId = "photo-" + std::to_string(i);
        list[i].promptPhotoUrl = "file:///nowhere/" + std::to_string(i) + ".jpg";
        list[i].promptText = "a lighthouse at dusk, number " + std::to_string(i);
    }
    std::string error;
    return *lumo::CreationHistory::encodePromptList(list, error);
}

// Counts direct entries of the folder, files and folders alike, whose name begins with the prefix.
// A folder that cannot be opened gives 0, because the error code overload yields an end iterator
// instead of throwing.
int countNamed(const std::filesystem::path& folder, const std::string& prefix) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
}

// One row of the table. The paths are handed to functions because runTable() makes new folders for
// each damage, so they are not known when the row is written.
struct Kind {
    const char* name;
    // Lays the damaged file into the data folder.
    std::function<void(const std::filesystem::path& data, const std::filesystem::path& scratch, Damage)>
        plant;
    // The log lines that say what was set aside.
    QStringList setAsideLines;
    // Where the kept file shows up, and the prefix of its name.
    std::function<std::filesystem::path(const std::filesystem::path& data)> asideFolder;
    std::string asidePrefix;
};

// Starts the app twice on one folder for each damage: the first start must set the file aside, the
// second must find nothing to complain about.
void runTable(const Kind& kind, const std::vector<Damage>& damages) {
    for (Damage how : damages) {
        // The cases share the same assertions in a loop, so a failure needs this trace to tell
        // which file and damage it belongs to.
        SCOPED_TRACE(std::string(kind.name) + ", " + name(how));
        // Declared before the two processes, so it is destroyed after them and the folder outlives
        // the apps that use it.
        QTemporaryDir dir;
        const std::filesystem::path data = dir.filePath("data").toStdString();
        const std::filesystem::path scratch = dir.filePath("scratch").toStdString();
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(scratch);
        kind.plant(data, scratch, how);
        // As root every file is readable: the permission case runs as an ordinary user.
        const bool asNobody = how == Damage::unreadable;
        if (asNobody) {
            // QTemporaryDir gives access to its owner alone. With 0755 "nobody" can pass through
            // it to reach the data folder, which is handed over after planting so that the damaged
            // file changes owner too.
            std::filesystem::permissions(dir.path().toStdString(), std::filesystem::perms(0755));
            giveToNobody(data);
        }
        const QStringList arguments{"--data", QString::fromStdString(data.string())};

        AppProcess damaged(arguments, asNobody);
        // waitFor() needs every text, so the app must both report the damage and get through to
        // its first screen.
        QStringList expected = kind.setAsideLines;
        expected << "Authentication success!"
                 << "Showing OnboardingViewController";
        EXPECT_TRUE(damaged.waitFor(expected)) << damaged.output().toStdString();
        // The first app has to end before the second start, because a data folder has one app at a
        // time.
        damaged.quit();
        // Exactly one: 0 would mean the damaged file was lost, 2 that it was set aside twice.
        EXPECT_EQ(countNamed(kind.asideFolder(data), kind.asidePrefix), 1) << "the damaged file is kept";

        AppProcess again(arguments, asNobody);
        EXPECT_TRUE(again.waitFor({"Authentication success!", "state:"})) << again.output().toStdString();
        again.quit();
        // Checked after quit(), when the second run has got as far as the awaited lines, so a
        // missing line is not just one that has yet to come.
        for (const auto& line : kind.setAsideLines)
            EXPECT_FALSE(again.output().contains(line))
                << "the next start is clean: " << again.output().toStdString();
        // Also catches trouble with a file other than the one this row damages.
        EXPECT_FALSE(again.output().contains("could not be read")) << again.output().toStdString();
        EXPECT_EQ(countNamed(kind.asideFolder(data), kind.asidePrefix), 1);
    }
}

const std::vector<Damage> everyDamage{Damage::randomBytes, Damage::zeroLength, Damage::truncated,
                                      Damage::unreadable};

} // namespace

// The prefix goes on past "preferences.sqlite", so a new preferences file under the usual name is
// not counted as the kept one.
TEST(DamagedFiles, Preferences) {
    runTable({"preferences",
              [](auto& data, auto& scratch, Damage how) {
                  damage(data / "preferences.sqlite", healthyPreferences(scratch), how);
              },
              {"Preferences could not be read (", "set aside as preferences.sqlite.damaged-",
               "starting with empty preferences"},
              [](auto& data) { return data; },
              "preferences.sqlite.damaged-"},
             everyDamage);
}

TEST(DamagedFiles, Session) {
    // The text is 113 bytes long: 47 up to the token, 64 for the token and 2 to close. The
    // truncated case keeps 56, which ends nine characters into the token and leaves the JSON
    // string open.
    const std::string valid =
        R"({"uid":"k2mQ8rT5vW1xY4zA7bC0dE3fG6hJ","token":")" + std::string(64, 'a') + "\"}";
    runTable({"session",
              [&](auto& data, auto&, Damage how) {
                  damage(data / "session.json", {valid.begin(), valid.end()}, how);
              },
              {"The saved session could not be read (", "set aside as session.json.damaged-"},
              [](auto& data) { return data; },
              "session.json.damaged-"},
             everyDamage);
}

// The history is a value inside the preferences: a blob that cannot be decoded. (An unreadable
// history is an unreadable preferences file, the row above.)
TEST(DamagedFiles, History) {
    runTable({"history",
              [](auto& data, auto& scratch, Damage how) {
                  auto valid = healthyHistory();
                  // Only the blob is damaged. The preferences file around it is healthy, so the
                  // store opens and the failure comes from decoding the history.
                  kit::Bytes blob =
                      how == Damage::randomBytes ? noise(512)
                      : how == Damage::zeroLength
                          ? kit::Bytes{}
                          : kit::Bytes(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2));
                  writeFile(data / "preferences.sqlite", healthyPreferences(scratch, blob));
              },
              {"Error when decoding prompt items: ",
               "Set aside the undecodable promptList as promptList.damaged-"},
              [](auto& data) { return data; },
              "promptList.damaged-"},
             {Damage::randomBytes, Damage::zeroLength, Damage::truncated});
}

// The store is the server's own, one folder further down, and the message about it is expected in
// the app's console. The kept copy is looked for in that folder too, under a name that starts with
// "damaged-".
TEST(DamagedFiles, ServerStore) {
    runTable({"server store",
              [](auto& data, auto& scratch, Damage how) {
                  damage(data / "server" / "lumo.sqlite", healthyServerStore(scratch), how);
              },
              {"lumo-server recovered: the store could not be read (", "Showing AlertController"},
              [](auto& data) { return data / "server"; },
              "damaged-"},
             everyDamage);
}
