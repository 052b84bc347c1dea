/*
 * Makes random identifiers and converts times to and from a fixed-width UTC text. That text holds
 * whole seconds, so a fraction does not survive the round trip.
 */
#include "Kit/Foundation/Identifiers.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace kit {

std::string uuidString() {
    // One engine per thread, seeded on first use, needs no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (auto& value : b)
        value = static_cast<unsigned char>(byte(engine));
    // Sets the version and variant bits: 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in
    // byte 8. The third group thus starts with 4 and the fourth with 8, 9, A or B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string documentDateString(SystemTime time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

std::optional<SystemTime> parseDocumentDate(const std::string& text) {
    if (text.size() != 25 || text.substr(19) != " +0000") return std::nullopt;
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    for (size_t i = 0; i < 19; ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // Digits must stand exactly where the shape has a "d", and other characters must match it.
        // This also ensures that the stoi calls below get only digits.
        if ((shape[i] == 'd') != digit || (!digit && text[i] != shape[i])) return std::nullopt;
    }
    std::tm utc{};
    // tm counts years from 1900 and months from 0, so "2026-03" is stored as 126 and 2.
    utc.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    utc.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    utc.tm_mday = std::stoi(text.substr(8, 2));
    utc.tm_hour = std::stoi(text.substr(11, 2));
    utc.tm_min = std::stoi(text.substr(14, 2));
    utc.tm_sec = std::stoi(text.substr(17, 2));
    // Second 60 is let through for leap seconds; timegm carries 23:59:60 over to midnight.
    if (utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 || utc.tm_min > 59 ||
        utc.tm_sec > 60)
        return std::nullopt;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return std::chrono::system_clock::from_time_t(timegm(&utc));
}

} // namespace kit
