#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CardStackView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/app/SplashRouteDestination.h"
#include "Lumo/headshot/FeedbackDelegate.h"

#include <optional>
#include <string>
#include <vector>

namespace cloud {
class Value;
}

namespace lumo {

// The finished pack as a stack of cards: right (or Save) keeps a photo in the photo library,
// left (or Delete) drops it; when all are gone, the checked screen follows. Layout "ResultCards";
// outlets `containerView` (holds the stack `imageCards` once the photos are known),
// `reportButton`, `settingsButton`, `countLabel`, `deleteButton`, `saveButton`.
class ResultCardsViewController : public BaseViewController,
                                  public kit::CardStackDataSource,
                                  public kit::CardStackDelegate,
                                  public FeedbackDelegate,
                                  public SplashRouteDestination {
  public:
    static constexpr kit::ScreenName screenName = Screens::resultCards;
    // After the last card, the checked screen comes this much later.
    static constexpr double checkedDelay = 1.0;
    static constexpr double cardCornerRadius = 16;

    ResultCardsViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::View> containerView() { return outlet<kit::View>("containerView"); }
    [[nodiscard]] std::shared_ptr<kit::Button> reportButton() { return outlet<kit::Button>("reportButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> settingsButton() {
        return outlet<kit::Button>("settingsButton");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> countLabel() { return outlet<kit::Label>("countLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> deleteButton() { return outlet<kit::Button>("deleteButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> saveButton() { return outlet<kit::Button>("saveButton"); }

    // None until the photos are known.
    std::shared_ptr<kit::CardStackView> imageCards;
    std::optional<std::string> modelId;
    std::optional<std::string> packId;
    std::vector<std::string> allImages;

    // The picture addresses of a "getResult" reply; none for a reply of another shape.
    [[nodiscard]] static std::optional<std::vector<std::string>> resultsFromReply(const cloud::Value& data);

    void viewDidLoad() override;
    void deleteTapped();
    void saveTapped();
    void reportTapped();
    void settingsTapped() { openSettings(); }

    void prepareForSplashRoute(const SplashRoute& route) override;
    int numberOfCards(kit::CardStackView&) override;
    std::shared_ptr<kit::View> cardForIndex(kit::CardStackView&, int index) override;
    void didSwipeCard(kit::CardStackView&, int index, kit::SwipeDirection direction) override;
    void didRunOutOfCards(kit::CardStackView&) override;
    void feedbackSubmitted(const std::string& text) override;

  private:
    void loadResults();
    void showResults(std::vector<std::string> images);
    void showLoadFailure();
    // Cancel on a load failure: somewhere that still leads to these cards.
    void leaveForProgress();
    void refreshCount();
    void save(int index);
    // `mayRetry`: the failure may pass (a download, the library); else the address itself is unusable.
    void saveFailed(int index, bool mayRetry);
    void showCheckedLater();
    void logEvent(const std::string& name);

    kit::Subscription checkedDelay_;
};

} // namespace lumo
