#pragma once

#include "Kit/UI/View.h"

#include <map>

namespace kit {

enum class SwipeDirection { left, right };
[[nodiscard]] const char* name(SwipeDirection direction);

class CardStackView;

class CardStackDataSource {
  public:
    virtual ~CardStackDataSource() = default;
    virtual int numberOfCards(CardStackView&) = 0;
    virtual std::shared_ptr<View> cardForIndex(CardStackView&, int index) = 0;
};

class CardStackDelegate {
  public:
    virtual ~CardStackDelegate() = default;
    virtual void didSwipeCard(CardStackView&, int /*index*/, SwipeDirection) {}
    // The last card has gone.
    virtual void didRunOutOfCards(CardStackView&) {}
};

// A stack of cards the user swipes away one by one, left or right (drag and fling in the shell,
// or `swipe` from code). Properties: "count", "topIndex" (-1 when empty), "lastSwipe" (index,
// direction, sequence) so the shell can animate the card that left.
class CardStackView : public View {
  public:
    static constexpr int shownCards = 3;

    CardStackView() : View("CardStackView") { set("topIndex", -1); }

    void setDataSource(std::weak_ptr<CardStackDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<CardStackDelegate> delegate) { delegate_ = std::move(delegate); }
    // Starts again from the first card.
    void reloadData();

    // Swipes the top card away; nothing when the stack is empty.
    void swipe(SwipeDirection direction, bool animated = true);
    [[nodiscard]] std::optional<int> topCardIndex() const;
    [[nodiscard]] int numberOfCards() const { return count_; }
    // The cards the shell shows now, top first (at most `shownCards`).
    [[nodiscard]] std::vector<std::pair<int, std::shared_ptr<View>>> visibleCards();

  private:
    void publish();

    std::weak_ptr<CardStackDataSource> dataSource_;
    std::weak_ptr<CardStackDelegate> delegate_;
    std::map<int, std::shared_ptr<View>> cards_;
    int count_ = 0;
    int top_ = 0;
    std::uint64_t swipes_ = 0;
};

} // namespace kit
