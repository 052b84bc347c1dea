/*
 * Converts between plain text or file paths and their percent-encoded URL forms. The encoding
 * calls share appendEncoded, which works byte by byte and differs between callers only in whether
 * a slash or an at sign stays as it is. filePath() takes a file URL apart first and decodes last,
 * while mailtoURL() normalises line ends before it encodes. Malformed input to the decoding calls
 * gives none rather than a partial result.
 */
#include "Kit/Foundation/URLCoding.h"

namespace kit {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// The characters that RFC 3986 leaves unescaped, spelled out so that the locale has no say.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes are taken as unsigned so that the shift gives an index from 0 to 15. A space becomes %20
// and a two-byte letter such as C3 A9 becomes %C3%A9. A percent sign is escaped as well, so text
// encoded twice must be decoded twice.
void appendEncoded(std::string& out, std::string_view text, bool keepSlash, bool keepAt = false) {
    for (unsigned char c : text) {
        if (isUnreserved(c) || (keepSlash && c == '/') || (keepAt && c == '@')) {
            out += char(c);
        } else {
            out += '%';
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
}

// Folds the text but not the prefix, which must be given in lower case.
bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

std::string URLCoding::percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEncoded(out, text, false);
    return out;
}

std::string URLCoding::percentEncodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    appendEncoded(out, path, true);
    return out;
}

std::optional<std::string> URLCoding::percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%4" fails, "%41" gives "A".
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string URLCoding::fileURL(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = file.is_absolute() ? file : std::filesystem::absolute(file, error);
    // If the path cannot be made absolute, it is used as given.
    if (error) absolute = file;
    std::string url = "file://";
    appendEncoded(url, absolute.generic_string(), true);
    return url;
}

std::optional<std::filesystem::path> URLCoding::filePath(std::string_view url) {
    if (!startsWithCaseless(url, "file:")) return std::nullopt;
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The length test rules out longer names that merely begin with localhost.
        if (!host.empty() && !(host.size() == 9 && startsWithCaseless(host, "localhost")))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    // A query or fragment is no part of a file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Decoded after the cut, so an escaped question mark stays in the path: /a%3Fb gives /a?b.
    auto decoded = percentDecode(rest);
    // A NUL would end the path early in system calls that take C strings.
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*decoded);
}

std::string URLCoding::mailtoURL(const std::vector<std::string>& recipients, std::string_view subject,
                                 std::string_view body) {
    std::string url = "mailto:";
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        // The bare comma separates addresses; one inside an address is escaped to %2C.
        if (i) url += ',';
        appendEncoded(url, recipients[i], false, true);
    }
    // Mail wants CRLF line ends; a lone LF or CR becomes one.
    std::string lines;
    lines.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            lines += "\r\n";
            // Skips the LF of an existing CRLF, which would otherwise count as a second line end.
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else if (body[i] == '\n') {
            lines += "\r\n";
        } else {
            lines += body[i];
        }
    }
    char separator = '?';
    for (auto [key, value] :
         {std::pair<std::string_view, std::string_view>{"subject", subject}, {"body", lines}}) {
        // An empty field is left out without using up the separator, so a body without a subject
        // still follows the question mark.
        if (value.empty()) continue;
        url += separator;
        url += key;
        url += '=';
        appendEncoded(url, value, false);
        separator = '&';
    }
    return url;
}

} // namespace kit
