/*
 * Walks through a data source's cards by index: reloadData takes the count and starts at 0,
 * visibleCards makes the cards near the top when first asked, and swipe drops the top one and
 * tells the delegate. Each change of position is published for the shell.
 */
#include "Kit/UI/CardStackView.h"

namespace kit {

const char* name(SwipeDirection direction) {
    return direction == SwipeDirection::left ? "left" : "right";
}

void CardStackView::reloadData() {
    auto dataSource = dataSource_.lock();
    // A data source that is gone, or a negative count, gives an empty stack.
    count_ = dataSource ? std::max(0, dataSource->numberOfCards(*this)) : 0;
    top_ = 0;
    cards_.clear();
    publish();
}

std::optional<int> CardStackView::topCardIndex() const {
    if (top_ >= count_) return std::nullopt;
    return top_;
}

std::vector<std::pair<int, std::shared_ptr<View>>> CardStackView::visibleCards() {
    std::vector<std::pair<int, std::shared_ptr<View>>> result;
    auto dataSource = dataSource_.lock();
    // With 5 cards and the top at 3, this visits 3 and 4 only; with the top at 0, it visits 0, 1
    // and 2.
    for (int index = top_; index < count_ && index < top_ + shownCards; ++index) {
        auto& card = cards_[index];
        // A card is asked for once and then kept until it is swiped or the stack reloads; a null
        // answer is asked for again next time.
        if (!card && dataSource) {
            card = dataSource->cardForIndex(*this, index);
            if (card) adopt(*this, *card);
        }
        if (card) result.emplace_back(index, card);
    }
    return result;
}

void CardStackView::swipe(SwipeDirection direction, bool animated) {
    if (top_ >= count_) return;
    // The top moves on before the delegate is told, so topCardIndex() already names the next card
    // while index is the one that left.
    int index = top_++;
    cards_.erase(index);
    set("lastSwipe",
        {{"index", index}, {"direction", name(direction)}, {"animated", animated}, {"sequence", ++swipes_}});
    publish();
    // The delegate may reload or leave the screen: keep this view alive while it is told.
    auto self = shared_from_this();
    auto delegate = delegate_.lock();
    if (!delegate) return;
    delegate->didSwipeCard(*this, index, direction);
    // Looks at the position afresh: if the delegate has just reloaded with more cards, the stack
    // has not run out.
    if (top_ >= count_) delegate->didRunOutOfCards(*this);
}

void CardStackView::publish() {
    set("count", count_);
    set("topIndex", top_ < count_ ? top_ : -1);
    touch();
}

} // namespace kit
