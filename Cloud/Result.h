/*
 * Holds a value or an error in one variant and lets callers test which it is before reading.
 */
#pragma once

#include "Cloud/Error.h"

#include <utility>
#include <variant>

namespace cloud {

// Either a value or the error that prevented it; what a completion receives.
template <typename T> class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access when the other alternative is held, so check ok()
    // first; the same goes for error(), -> and *.
    [[nodiscard]] const T& value() const { return std::get<0>(state_); }
    [[nodiscard]] T& value() { return std::get<0>(state_); }
    [[nodiscard]] const Error& error() const { return std::get<1>(state_); }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }

  private:
    std::variant<T, Error> state_;
};

} // namespace cloud
