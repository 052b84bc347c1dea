#pragma once

#include <string>

namespace morrow {

// Where the comment cell sends what the user types.
class CommentTableViewCellDelegate {
  public:
    virtual ~CommentTableViewCellDelegate() = default;
    // Every change of the text, the empty text included.
    virtual void commentDidChange(const std::string& text) = 0;
};

} // namespace morrow
