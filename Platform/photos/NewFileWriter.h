#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Puts new files into a folder without ever replacing one that is there: the content is written to
// a hidden temporary file, flushed to the disk, then given the first free name of the series
// "stem.ext", "stem_2.ext", "stem_3.ext", … in one step, so nobody sees half a file under that name.
class NewFileWriter {
  public:
    struct Result {
        std::optional<std::filesystem::path> file; // the new file, when it was written
        std::string error;                         // why not, in words for the user
    };

    [[nodiscard]] static Result write(const std::filesystem::path& folder, const std::string& stem,
                                      const std::string& extension, std::span<const std::uint8_t> bytes);
    [[nodiscard]] static Result copy(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& extension, const std::filesystem::path& source);

    // The reason a system error gives for a write into `folder`: a full disk, a folder that cannot be
    // written, or the system's own description.
    [[nodiscard]] static std::string describe(int error, const std::filesystem::path& folder);
};

} // namespace platform
