/*
 * Sets one numeric field of ServerOptions from a name and a value, so limits can be given as data.
 * A table maps the accepted names to setters. The assignment overload parses NAME=VALUE text and
 * hands the result to the value overload, which does the lookup, the range check and the write.
 * Both return false and fill in the error when they refuse, leaving the options as they were.
 */
#include "Server/ServerLimits.h"

#include <cmath>
#include <functional>
#include <map>

namespace server {

namespace {

using Setter = std::function<void(ServerOptions&, double)>;

// T is deduced from the member pointer, so the cast targets the field's own type.
template <typename T> Setter member(T ServerOptions::*field) {
    return [field](ServerOptions& o, double value) { o.*field = static_cast<T>(value); };
}

// The table is built on the first call and shared afterwards. A new limit needs an entry here to
// be settable by name.
const std::map<std::string, std::pair<Setter, bool>>& limits() {
    // name → (setter, whole numbers only)
    static const std::map<std::string, std::pair<Setter, bool>> table = {
        {"signUpsPerAddressPerHour", {member(&ServerOptions::signUpsPerAddressPerHour), true}},
        {"requestsPerUserPerMinute", {member(&ServerOptions::requestsPerUserPerMinute), true}},
        {"maxQueuedJobsPerUser", {member(&ServerOptions::maxQueuedJobsPerUser), true}},
        {"maxQueuedJobsPerKind", {member(&ServerOptions::maxQueuedJobsPerKind), true}},
        {"maxUploadBody", {member(&ServerOptions::maxUploadBody), true}},
        {"maxStoredBytesPerUser", {member(&ServerOptions::maxStoredBytesPerUser), true}},
        {"maxAnalyticsEventBytes", {member(&ServerOptions::maxAnalyticsEventBytes), true}},
        {"analyticsEventsPerUserPerMinute", {member(&ServerOptions::analyticsEventsPerUserPerMinute), true}},
        {"maxStreamsPerUser", {member(&ServerOptions::maxStreamsPerUser), true}},
        {"maxStreams", {member(&ServerOptions::maxStreams), true}},
        {"maxConnections", {member(&ServerOptions::maxConnections), true}},
        {"streamIdleSeconds", {member(&ServerOptions::streamIdleSeconds), false}},
        {"streamLifetimeSeconds", {member(&ServerOptions::streamLifetimeSeconds), false}},
        {"jobWorkers", {member(&ServerOptions::jobWorkers), true}},
    };
    return table;
}

} // namespace

// The error pointer is written only on failure, without a null check, so callers must pass a real
// string.
bool setLimit(ServerOptions& options, const std::string& name, const cloud::Value& value,
              std::string* error) {
    auto found = limits().find(name);
    if (found == limits().end()) {
        *error = "unknown limit \"" + name + "\"";
        return false;
    }
    if (!value.isInteger() && !value.isDouble()) {
        *error = "the limit \"" + name + "\" must be a number";
        return false;
    }
    double number = value.asDouble();
    bool whole = found->second.second;
    // The negated comparison also rejects NaN. Zero passes. With 2.5, jobWorkers is refused
    // because floor gives 2, while streamIdleSeconds accepts it.
    if (!(number >= 0) || number > 1e15 || (whole && std::floor(number) != number)) {
        *error = "the limit \"" + name + "\" must be a " + (whole ? "whole " : "") + "number from 0";
        return false;
    }
    found->second.first(options, number);
    return true;
}

bool setLimit(ServerOptions& options, const std::string& assignment, std::string* error) {
    auto equals = assignment.find('=');
    if (equals == std::string::npos) {
        *error = "a limit is NAME=VALUE: " + assignment;
        return false;
    }
    std::string text = assignment.substr(equals + 1);
    try {
        std::size_t used = 0;
        double number = std::stod(text, &used);
        // Catches trailing text: "10x" parses as 10 but uses 2 of 3 characters. The throw joins
        // stod's own failures, such as an empty value, in the handler below.
        if (used != text.size()) throw std::invalid_argument(text);
        // "4" becomes an integer value and "0.5" a double. The magnitude test comes before the
        // cast because infinity equals its own floor but does not fit a long long.
        cloud::Value value = std::floor(number) == number && std::abs(number) < 9e15
                                 ? cloud::Value(static_cast<long long>(number))
                                 : cloud::Value(number);
        return setLimit(options, assignment.substr(0, equals), value, error);
    } catch (const std::exception&) {
        *error = "the limit \"" + assignment.substr(0, equals) + "\" must be a number";
        return false;
    }
}

} // namespace server
