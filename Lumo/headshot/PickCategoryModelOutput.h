#pragma once

#include "Lumo/headshot/PickCategoryModel.h"

namespace lumo {

// What a category row tells its screen: the user tapped a model image of the row.
struct PickCategoryModelOutput {
    enum class Kind { selectedModel };
    Kind kind = Kind::selectedModel;
    int index = 0; // the row
    PickCategoryModel model;

    [[nodiscard]] static PickCategoryModelOutput selectedModel(int index, PickCategoryModel model) {
        return {Kind::selectedModel, index, std::move(model)};
    }
};

// The one operation through which a category row reports to its screen.
class PickCategoryTableViewCellDelegate {
  public:
    virtual ~PickCategoryTableViewCellDelegate() = default;
    virtual void handleOutput(const PickCategoryModelOutput& output) = 0;
};

} // namespace lumo
