#pragma once

#include <array>
#include <string>

namespace lumo {

// The gender a face model is trained for. Raw values are those stored by the screens.
enum class GenderTypes { female = 0, male = 1 };

inline constexpr std::array<GenderTypes, 2> allGenderTypes = {GenderTypes::female, GenderTypes::male};

// "female" or "male": the text form in documents and catalogue queries.
[[nodiscard]] inline std::string genderText(GenderTypes gender) {
    return gender == GenderTypes::male ? "male" : "female";
}

} // namespace lumo
