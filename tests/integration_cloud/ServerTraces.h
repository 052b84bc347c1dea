/*
 * Counts what a server folder still holds about a user id by adding up matching database rows and
 * matching paths under "objects". Whatever can't be opened or queried adds nothing, so a result of
 * 0 doesn't prove that the store was readable.
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace cloudtest {

// Every trace of a user in a lumo-server's store and files: rows that name them, files under their
// folder.
inline long long tracesOf(const std::filesystem::path& serverFolder, const std::string& uid) {
    long long found = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((serverFolder / "lumo.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // instr matches the id anywhere in the text, while the uid columns need equality. A
        // document naming the id in both path and fields counts once; finished jobs are left out.
        for (const char* sql :
             {"SELECT COUNT(*) FROM documents WHERE instr(path, ?1) > 0 OR instr(fields, ?1) > 0",
              "SELECT COUNT(*) FROM objects WHERE instr(path, ?1) > 0",
              "SELECT COUNT(*) FROM users WHERE uid = ?1",
              "SELECT COUNT(*) FROM analytics_events WHERE uid = ?1",
              "SELECT COUNT(*) FROM user_properties WHERE uid = ?1",
              "SELECT COUNT(*) FROM jobs WHERE state = 'pending' AND instr(payload, ?1) > 0"}) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) continue;
            sqlite3_bind_text(s, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) found += sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
        }
    }
    sqlite3_close(db);
    std::error_code ec;
    // Folders count too: for id u1, objects/u1/a.jpg adds 2, one for the folder and one for the
    // file.
    for (auto it = std::filesystem::recursive_directory_iterator(serverFolder / "objects", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().string().find(uid) != std::string::npos) ++found;
    return found;
}

} // namespace cloudtest
