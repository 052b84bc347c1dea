#pragma once

#include "Kit/UI/Label.h"
#include "Kit/UI/View.h"

#include <memory>

namespace lumo {

// The empty state of a list of creations: a full-size band with a title and a line of text.
// Parts `parentView`, `titleLabel`, `descLabel`; the shell lays them out (title centred with its
// top at the middle of the view, the text 8 points below it).
class NoPromptsView : public kit::View {
  public:
    NoPromptsView();

    std::shared_ptr<kit::View> parentView;
    std::shared_ptr<kit::Label> titleLabel;
    std::shared_ptr<kit::Label> descLabel;
};

} // namespace lumo
