#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct Font {
    std::string name;   // "SFProDisplay-Bold"
    std::string family; // "SFProDisplay"
    double size = 17;
};

// The faces this process can draw with. A font file registered here is known by its file
// name ("SFProDisplay-Bold.otf" → face "SFProDisplay-Bold" of family "SFProDisplay"); the shell
// hands the same files to the toolkit.
class FontBook {
  public:
    static FontBook& shared();

    [[nodiscard]] std::vector<std::string> fontNamesForFamily(const std::string& family) const;
    // False when the file does not exist or is not a font file.
    bool registerFontFile(const std::filesystem::path& file);
    [[nodiscard]] std::optional<Font> font(const std::string& name, double size) const;
    [[nodiscard]] std::optional<std::filesystem::path> fileForFont(const std::string& name) const;
    [[nodiscard]] int registrations() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::filesystem::path>> faces_; // name → family, file
    int registrations_ = 0;
};

} // namespace kit
