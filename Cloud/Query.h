#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cloud {

// The documents of one collection, optionally filtered by one field-equals condition, ordered
// by one field, and limited. Without an order the documents come by id. Evaluation lives here
// so the client doubles and the server agree on what a query returns.
class Query {
  public:
    struct Equals {
        std::string field;
        Value value;
        friend bool operator==(const Equals&, const Equals&) = default;
    };
    struct Order {
        std::string field;
        bool descending = false;
        friend bool operator==(const Order&, const Order&) = default;
    };

    Query() = default;
    // The whole collection at `collection` (a path text such as "userModels/u1/models").
    explicit Query(std::string collection) : collection_(std::move(collection)) {}

    [[nodiscard]] Query whereEqualTo(std::string field, Value value) const;
    [[nodiscard]] Query orderBy(std::string field, bool descending = false) const;
    [[nodiscard]] Query limit(std::int64_t count) const;

    [[nodiscard]] const std::string& collection() const { return collection_; }
    [[nodiscard]] const std::optional<Equals>& where() const { return where_; }
    [[nodiscard]] const std::optional<Order>& order() const { return order_; }
    [[nodiscard]] const std::optional<std::int64_t>& limitCount() const { return limit_; }

    // Checks the collection path and the field names; false with the reason when invalid.
    [[nodiscard]] bool validate(std::string* error = nullptr) const;

    // Whether one document of the collection belongs in the result (exists, matches the
    // condition, and has the order field when ordered).
    [[nodiscard]] bool matches(const DocumentSnapshot& document) const;
    // Filters, sorts (ties by id) and limits the documents of the collection.
    [[nodiscard]] std::vector<DocumentSnapshot> apply(std::vector<DocumentSnapshot> documents) const;

    friend bool operator==(const Query&, const Query&) = default;

  private:
    std::string collection_;
    std::optional<Equals> where_;
    std::optional<Order> order_;
    std::optional<std::int64_t> limit_;
};

} // namespace cloud
