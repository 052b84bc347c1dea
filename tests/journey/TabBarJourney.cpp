#include "tests/journey/JourneyDriver.h"

#include <array>
#include <gtest/gtest.h>

namespace {

struct Tab {
    const char* title;
    const char* screen; // the feature's screen, once it is built
};
constexpr std::array<Tab, 4> tabs{{{"AI Art", "PhotoViewController"},
                                   {"AI Video", "VideoViewController"},
                                   {"My Arts", "MyArtsViewController"},
                                   {"Realistic AI", "HeadshotViewController"}}};

bool isSelected(const QJsonObject& item) {
    return item.value("selected").toBool();
}

} // namespace

// A new user goes through onboarding, lands on the tab bar with "Realistic AI" selected, looks at
// every tab, and comes back.
TEST(TabBarJourney, FirstRunLeadsThroughOnboardingToTheTabsWhereEveryTabShowsItsScreen) {
    journey::Lumo app;
    ASSERT_TRUE(app.waitForScreen("OnboardingViewController")) << app.lastError().toStdString();

    ASSERT_TRUE(app.tap("continueButton")) << app.lastError().toStdString();
    // The second page has come in when it sits in the pager.
    ASSERT_TRUE(app.waitForItem("collectionView/1")) << app.lastError().toStdString();
    ASSERT_TRUE(app.tap("continueButton")) << app.lastError().toStdString();

    ASSERT_TRUE(app.waitForScreen("HeadshotViewController")) << app.lastError().toStdString();
    auto bar = app.waitForItem("tabBar/3");
    ASSERT_TRUE(bar) << app.lastError().toStdString();
    EXPECT_EQ(bar->value("title").toString(), "Realistic AI");
    EXPECT_TRUE(isSelected(*bar));

    // Every other tab, then back to "Realistic AI".
    for (std::size_t i = 0; i + 1 < tabs.size(); ++i) {
        const auto& tab = tabs[i];
        SCOPED_TRACE(tab.title);
        auto item = QString("tabBar/%1").arg(i);
        app.mark();
        ASSERT_TRUE(app.tap(item)) << app.lastError().toStdString();
        ASSERT_TRUE(app.waitUntil(item, isSelected)) << app.lastError().toStdString();
        // The tab shows its feature's screen, or the empty page under the tab's title.
        auto shown = app.shownScreen();
        if (shown == "EmptyTab") {
            ASSERT_TRUE(app.waitUntil("emptyTabTitle", [&](const QJsonObject& title) {
                return title.value("text") == tab.title;
            })) << app.lastError().toStdString();
        } else {
            EXPECT_EQ(shown, tab.screen);
        }
        EXPECT_EQ(app.find(item).value("title").toString(), tab.title);
    }

    app.mark();
    ASSERT_TRUE(app.tap("tabBar/3")) << app.lastError().toStdString();
    EXPECT_TRUE(app.waitForScreen(tabs[3].screen)) << app.lastError().toStdString();
    EXPECT_TRUE(app.waitUntil("tabBar/3", isSelected)) << app.lastError().toStdString();
    EXPECT_TRUE(app.waitForItem("generateButton")) << app.lastError().toStdString();
    if (auto folder = qEnvironmentVariable("LUMO_SHOTS_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(app.screenshot(folder + "/tab-bar.png")) << app.lastError().toStdString();
    }
}
