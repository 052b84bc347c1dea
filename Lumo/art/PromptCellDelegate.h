#pragma once

namespace lumo {

// The art tab, as its prompt card reaches it.
class PromptCellDelegate {
  public:
    virtual ~PromptCellDelegate() = default;
    // "Generate" was tapped.
    virtual void generateButtonTapped() = 0;
};

} // namespace lumo
