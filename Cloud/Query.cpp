/*
 * Builds queries and evaluates them in memory over documents the caller supplies. Each builder
 * method changes one setting on a copy, so a query can be shared and refined without affecting its
 * source. validate() judges the query itself, while apply() filters with matches(), then sorts,
 * then cuts to the limit, and does not call validate().
 */
#include "Cloud/Query.h"

#include <algorithm>

namespace cloud {

// There is one condition only: a second call replaces the first.
Query Query::whereEqualTo(std::string field, Value value) const {
    Query q = *this;
    q.where_ = Equals{std::move(field), std::move(value)};
    return q;
}

Query Query::orderBy(std::string field, bool descending) const {
    Query q = *this;
    q.order_ = Order{std::move(field), descending};
    return q;
}

Query Query::limit(std::int64_t count) const {
    Query q = *this;
    q.limit_ = count;
    return q;
}

namespace {
bool validField(const std::string& field) {
    if (field.empty() || field.size() > Path::maxSegmentLength) return false;
    return std::none_of(field.begin(), field.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}
} // namespace

bool Query::validate(std::string* error) const {
    auto path = Path::parse(collection_, error);
    if (!path) return false;
    if (!path->isCollection()) {
        if (error) *error = "not a collection path";
        return false;
    }
    if ((where_ && !validField(where_->field)) || (order_ && !validField(order_->field))) {
        if (error) *error = "invalid field name";
        return false;
    }
    // Zero is valid and gives an empty result.
    if (limit_ && *limit_ < 0) {
        if (error) *error = "negative limit";
        return false;
    }
    return true;
}

bool Query::matches(const DocumentSnapshot& document) const {
    if (!document.exists) return false;
    if (where_) {
        auto found = document.fields.find(where_->field);
        // Equality is by type as well as content, so a condition on integer 3 skips a document
        // holding 3.0, although ordering treats the two as equal.
        if (found == document.fields.end() || !(found->second == where_->value)) return false;
    }
    if (order_ && !document.fields.count(order_->field)) return false;
    return true;
}

std::vector<DocumentSnapshot> Query::apply(std::vector<DocumentSnapshot> documents) const {
    std::erase_if(documents, [this](const DocumentSnapshot& d) { return !matches(d); });
    std::stable_sort(documents.begin(), documents.end(),
                     [this](const DocumentSnapshot& a, const DocumentSnapshot& b) {
                         if (order_) {
                             auto c = Value::compare(a.field(order_->field), b.field(order_->field));
                             // Only the field comparison is reversed; documents with equal fields
                             // still come by ascending id in a descending query.
                             if (c != 0) return order_->descending ? c > 0 : c < 0;
                         }
                         return a.id() < b.id();
                     });
    // Cutting comes after sorting, so the documents kept are the first ones in query order.
    if (limit_ && static_cast<std::size_t>(*limit_) < documents.size())
        documents.resize(static_cast<std::size_t>(*limit_));
    return documents;
}

} // namespace cloud
