#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

// What the app does with a file it cannot read: it never deletes it and never lets the next write
// overwrite it. The file moves aside under a dated name in its own folder
// ("preferences.sqlite.damaged-20260314-101500"), so the place is free for a fresh start and the
// old bytes are still there for whoever wants to look at them.
class DamagedFile {
  public:
    // Moves `file` (and, for a SQLite store, its "-wal" and "-shm" companions) aside. Answers the new
    // path of `file`; none when it could not be moved (the caller then must not overwrite it).
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& file,
                                                         bool withSqliteCompanions = false);
    // Keeps bytes that could not be decoded in a new dated file "<folder>/<name>.damaged-STAMP<extension>".
    // Answers its path; none when it could not be written.
    static std::optional<std::filesystem::path> keepBytes(const std::filesystem::path& folder,
                                                          const std::string& name,
                                                          const std::string& extension,
                                                          std::span<const std::uint8_t> bytes);
    // "20260314-101500" in UTC: sorts by time, safe in file names.
    [[nodiscard]] static std::string stamp();
    // The first of "<file>.damaged-STAMP<extension>", "...-2", "...-3" that does not exist yet.
    [[nodiscard]] static std::filesystem::path freeName(const std::filesystem::path& file,
                                                        const std::string& extension = {});
};

} // namespace kit
