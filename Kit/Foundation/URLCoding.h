#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Percent-encoding (RFC 3986) and file URLs, the one copy every module uses. Texts are UTF-8 and
// are encoded byte by byte.
struct URLCoding {
    // Every byte but the unreserved characters (A–Z a–z 0–9 - . _ ~) as %XX: safe as a path
    // segment, a query key or value, or a mailto: field.
    [[nodiscard]] static std::string percentEncode(std::string_view text);
    // A path whose '/' separators stay; each segment encoded as above.
    [[nodiscard]] static std::string percentEncodePath(std::string_view path);
    // None for a malformed escape ("%", "%4", "%G1"). With `plusIsSpace` (query text), '+' is a
    // space; in paths it stays '+'.
    [[nodiscard]] static std::optional<std::string> percentDecode(std::string_view text,
                                                                  bool plusIsSpace = false);

    // "file://" and the absolute path, encoded segment by segment: "/tmp/a b.mp4" gives
    // "file:///tmp/a%20b.mp4". A relative path is made absolute against the working folder.
    [[nodiscard]] static std::string fileURL(const std::filesystem::path& file);
    // The local path of a "file:" URL ("file:///p", "file://localhost/p" or "file:/p"); none for
    // another scheme, another host, a malformed escape or an encoded NUL byte. The path is not
    // normalised: whoever opens it checks where it leads.
    [[nodiscard]] static std::optional<std::filesystem::path> filePath(std::string_view url);

    // A mailto: address with the recipients, subject and body (RFC 6068): line breaks in the body
    // become CRLF, everything is UTF-8 percent-encoded, empty fields are left out.
    [[nodiscard]] static std::string mailtoURL(const std::vector<std::string>& recipients,
                                               std::string_view subject, std::string_view body);
};

} // namespace kit
