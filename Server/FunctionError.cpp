/*
 * Turns a status name into an HTTP status by an exact, case-sensitive lookup in a table built on
 * the first call. Several names share a number, such as ABORTED and ALREADY_EXISTS with 409, so
 * the name cannot be recovered from it.
 */
#include "Server/FunctionError.h"

#include <map>

namespace server {

int FunctionError::httpStatus(const std::string& status) {
    static const std::map<std::string, int> codes = {
        {"INVALID_ARGUMENT", 400},   {"FAILED_PRECONDITION", 400},
        {"OUT_OF_RANGE", 400},       {"UNAUTHENTICATED", 401},
        {"PERMISSION_DENIED", 403},  {"NOT_FOUND", 404},
        {"ALREADY_EXISTS", 409},     {"ABORTED", 409},
        {"RESOURCE_EXHAUSTED", 429}, {"CANCELLED", 499},
        {"INTERNAL", 500},           {"UNKNOWN", 500},
        {"DATA_LOSS", 500},          {"UNIMPLEMENTED", 501},
        {"UNAVAILABLE", 503},        {"DEADLINE_EXCEEDED", 504},
    };
    auto found = codes.find(status);
    return found == codes.end() ? 500 : found->second;
}

} // namespace server
