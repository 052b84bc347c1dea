/*
 * Guards the fixed content offered in the art tab: styles, diffusion choices, discover pictures,
 * prompt suggestions and the ratios each model allows. Most checks pin list sizes, positions and
 * exact texts, because other code picks entries by index or sends their text on. The style list is
 * also compared row by row with the table the server uses. The remaining tests cover conversion
 * from raw values, equality of styles, and drawing a random prompt with either a fixed or the
 * default picker.
 */
#include "Lumo/art/ContentCatalogue.h"

#include "Cloud/ArtStyle.h"

#include <gtest/gtest.h>

using namespace lumo;

TEST(ContentCatalogue, ListsHaveTheirSizesAndOrder) {
    const auto& styles = catalogue::styleList();
    ASSERT_EQ(styles.size(), 12u);
    EXPECT_EQ(catalogue::diffusionList().size(), 3u);
    EXPECT_EQ(catalogue::photoDiscoverList().size(), 6u);
    EXPECT_EQ(catalogue::videoDiscoverList().size(), 6u);

    // The phrase starts with a comma because it is appended directly to the user's prompt: "a cat"
    // becomes "a cat, in a anime style".
    EXPECT_EQ(styles[0].stylePrompt, ", in a anime style");
    // Picture names count from 1 while the list counts from 0, so index 11 goes with style_12.
    EXPECT_EQ(styles[0].styleImage->name, "style_1");
    EXPECT_EQ(styles[4].stylePrompt, ", in a oil painting");
    EXPECT_EQ(styles[11].stylePrompt, ", in a illustration style");
    EXPECT_EQ(styles[11].styleImage->name, "style_12");
    for (const auto& style : styles) {
        EXPECT_EQ(style.modelType, AIModels::openJourney);
        EXPECT_EQ(style.styleType, promptType::art);
        EXPECT_EQ(style.selectedDiffusion, DiffusionType::stable);
    }
    // Names go through the strings table.
    EXPECT_EQ(styles[0].styleName, "Anime");
    EXPECT_EQ(catalogue::diffusionList()[2].diffusionName, "DALL-E");
    EXPECT_EQ(catalogue::diffusionList()[1].diffusionStyle, DiffusionType::midjourney);

    const auto& discover = catalogue::photoDiscoverList()[5];
    EXPECT_EQ(discover.type, PhotoCellType::discover);
    EXPECT_EQ((*discover.discoverImage)->name, "discover_image_6");
    const auto& video = catalogue::videoDiscoverList()[2];
    EXPECT_EQ(video.videoUrl, "video_3");
    EXPECT_EQ((*video.image)->name, "video_Image_3");
}

// lumo-server reads the same table: a phrase the app sends and the server does not know would be
// drawn without its style.
TEST(ContentCatalogue, TheStyleStripIsTheTableTheServerReads) {
    const auto& styles = catalogue::styleList();
    // Must stop the test on a mismatch, since the loop uses one index for both tables.
    ASSERT_EQ(styles.size(), cloud::artStyles.size());
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const auto& row = cloud::artStyles[i];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(styles[i].stylePrompt, row.phrase);
        EXPECT_EQ(styles[i].styleImage->name, "style_" + std::to_string(i + 1));
        // A displayed name equal to its key means that the lookup found no translation.
        EXPECT_NE(styles[i].styleName, row.nameKey) << "the name is missing from the strings table";
        EXPECT_FALSE(styles[i].styleName.empty());
    }
}

TEST(ContentCatalogue, PromptListsKeepTheirFixedEntries) {
    const auto& art = catalogue::artPromptList();
    ASSERT_EQ(art.size(), 26u);
    // The list holds the same prompt twice in a row; removing the duplicate would shift the later
    // indexes checked below.
    EXPECT_EQ(art[10], art[11]);
    EXPECT_EQ(art[8], "Milkyway in a glass bottle, 4K, unreal engine, octane render");
    EXPECT_EQ(art[14], "Cute samurai cat");
    EXPECT_EQ(art[25], "Undead Tiger Roaring Fierce");

    const auto& video = catalogue::videoPromptList();
    ASSERT_EQ(video.size(), 40u);
    EXPECT_EQ(video[3], "0: superheros");
    EXPECT_EQ(video[35], "Sunburst pattern , yellow and purple, watercolor ");
    EXPECT_EQ(video[37].back(), ' ');
    EXPECT_EQ(video[36], "The painting of a river and the sun in the sky is great");
    // Entries 35 and 37 end in a space that belongs to their text; trimming them, or adding a
    // space to another entry, fails the test. Failure messages count from 1, so index 36 is
    // reported as entry 37.
    for (std::size_t i = 0; i < video.size(); ++i)
        if (i != 35 && i != 37) {
            EXPECT_NE(video[i].back(), ' ') << "entry " << i + 1;
        }
}

TEST(ContentCatalogue, ModelsRatiosAndPromptTypesFromRawValues) {
    EXPECT_EQ(aiModelFromRawValue(4), AIModels::vanGoghDiffusion);
    // 0 and 6 name no model, so they give an empty optional rather than a default.
    EXPECT_FALSE(aiModelFromRawValue(0));
    EXPECT_FALSE(aiModelFromRawValue(6));
    EXPECT_EQ(promptTypeFromRawValue(1), promptType::video);
    EXPECT_FALSE(promptTypeFromRawValue(2));

    using R = RatioMeasure;
    // These two models accept only the first ratio, while the other two accept all three in this
    // order.
    EXPECT_EQ(allowedRatios(AIModels::stableDiffusion), std::vector<R>{R::first});
    EXPECT_EQ(allowedRatios(AIModels::vanGoghDiffusion), std::vector<R>{R::first});
    EXPECT_EQ(allowedRatios(AIModels::openJourney), (std::vector<R>{R::first, R::second, R::third}));
    EXPECT_EQ(allowedRatios(AIModels::anythingV3BetterVae), (std::vector<R>{R::first, R::second, R::third}));
}

TEST(ContentCatalogue, StylesWithDifferentPictureObjectsDiffer) {
    PhotoStyle a = catalogue::styleList()[0];
    PhotoStyle b = a;
    EXPECT_EQ(a, b);
    // Equality compares the picture pointers, not the names behind them, so even an exact copy of
    // the picture makes the styles unequal.
    b.styleImage = std::make_shared<NamedPicture>(*a.styleImage); // same name, another object
    EXPECT_NE(a, b);
}

TEST(ContentCatalogue, RandomDrawPicksAnEntryOrNothing) {
    // An empty list must give nothing, as there is no index a picker could validly return.
    EXPECT_FALSE(catalogue::randomPrompt({}));
    const auto& art = catalogue::artPromptList();
    // The picker passed in replaces chance: it always returns 14, and entry 14 is the samurai cat.
    EXPECT_EQ(catalogue::randomPrompt(art, [](std::size_t) { return 14; }), "Cute samurai cat");
    // The default draw is random, so no particular prompt can be expected; fifty draws only check
    // that each result comes from the list.
    for (int i = 0; i < 50; ++i) {
        auto drawn = catalogue::randomPrompt(art);
        ASSERT_TRUE(drawn);
        EXPECT_NE(std::find(art.begin(), art.end(), *drawn), art.end());
    }
}
