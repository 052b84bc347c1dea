#pragma once

namespace lumo {

// The video tab, as its prompt card sees it.
class VideoPromptTableViewCellDelegate {
  public:
    virtual ~VideoPromptTableViewCellDelegate() = default;
    // "Generate" with a prompt that is not blank.
    virtual void generate() = 0;
};

} // namespace lumo
