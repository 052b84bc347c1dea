/*
 * Keeps a process-wide table of font faces, filled from files and read by face name or family.
 * Registration checks a file before taking the lock; lookups then work from the stored entries
 * without opening the file again. One mutex guards both the table and the counter, and results are
 * returned as copies.
 */
#include "Kit/UI/FontBook.h"

#include <fstream>

namespace kit {

FontBook& FontBook::shared() {
    static FontBook book;
    return book;
}

std::vector<std::string> FontBook::fontNamesForFamily(const std::string& family) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // The map is keyed by face name, so a family needs a full scan; names come out sorted.
    for (const auto& [name, entry] : faces_)
        if (entry.first == family) names.push_back(name);
    return names;
}

bool FontBook::registerFontFile(const std::filesystem::path& file) {
    auto extension = file.extension().string();
    if (extension != ".otf" && extension != ".ttf") return false;
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, 4)) return false;
    // OpenType with CFF outlines, or TrueType outlines.
    bool isFont = std::string(magic, 4) == "OTTO" || std::string(magic, 4) == std::string("\0\1\0\0", 4) ||
                  std::string(magic, 4) == "true";
    if (!isFont) return false;
    auto name = file.stem().string();
    // "Sans-Bold-Italic" gives "Sans"; without a hyphen the whole stem is the family.
    auto family = name.substr(0, name.find('-'));
    std::lock_guard lock(mutex_);
    faces_[name] = {family, file};
    // Registering a name again replaces its entry but still counts.
    ++registrations_;
    return true;
}

std::optional<Font> FontBook::font(const std::string& name, double size) const {
    std::lock_guard lock(mutex_);
    auto it = faces_.find(name);
    if (it == faces_.end()) return std::nullopt;
    return Font{name, it->second.first, size};
}

std::optional<std::filesystem::path> FontBook::fileForFont(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = faces_.find(name);
    if (it == faces_.end()) return std::nullopt;
    return it->second.second;
}

int FontBook::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

} // namespace kit
