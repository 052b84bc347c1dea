#pragma once

#include <string>
#include <string_view>

namespace lumo {

// The text with its first character upper-cased and the rest unchanged ("street style" →
// "Street style"). Works on UTF-8: a first letter from the Latin, Greek or Cyrillic alphabets is
// upper-cased, any other first character is kept as it is, and an empty text stays empty.
[[nodiscard]] std::string firstLetterUppercased(std::string_view text);

} // namespace lumo
