#include "Cloud/ArtStyle.h"
#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Color.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

enum class Kind { picture, colour, video };

struct Named {
    Kind kind;
    std::string_view name;
};

// What the screens and the content catalogue ask the bundle for by name.
constexpr std::array namedByTheScreens = {
    // Settings rows: a missing one stops the process.
    Named{Kind::picture, "settings_rate_icon"},
    Named{Kind::picture, "settings_share_icon"},
    Named{Kind::picture, "settings_contact_icon"},
    Named{Kind::picture, "settings_privacy_icon"},
    Named{Kind::picture, "settings_terms_icon"},
    // Headshot intake, model images, results.
    Named{Kind::picture, "type_good_icon"},
    Named{Kind::picture, "type_bad_icon"},
    Named{Kind::picture, "type_good_1"},
    Named{Kind::picture, "type_good_2"},
    Named{Kind::picture, "type_good_3"},
    Named{Kind::picture, "type_good_4"},
    Named{Kind::picture, "type_bad_1"},
    Named{Kind::picture, "type_bad_2"},
    Named{Kind::picture, "type_bad_3"},
    Named{Kind::picture, "type_bad_4"},
    Named{Kind::picture, "headshot_add_image"},
    Named{Kind::picture, "gender_selected"},
    Named{Kind::picture, "gender_not_selected"},
    Named{Kind::picture, "placeholder"},
    Named{Kind::picture, "photo_generate_image"},
    Named{Kind::picture, "discover_image_1"},
    // Result screen, My Arts menus, feedback form.
    Named{Kind::picture, "result_share"},
    Named{Kind::picture, "myArts_save_icon"},
    Named{Kind::picture, "myArts_copy_icon"},
    Named{Kind::picture, "myArts_share_icon"},
    Named{Kind::picture, "myArts_delete_icon"},
    Named{Kind::picture, "feedback_selected_icon"},
    Named{Kind::picture, "feedback_unselected_icon"},
    // Onboarding pages.
    Named{Kind::picture, "onboarding_1"},
    Named{Kind::picture, "onboarding_2"},
    Named{Kind::picture, "onboarding_4"},
    // Colours.
    Named{Kind::colour, "diffuison_selected"},
    Named{Kind::colour, "style_selected_color"},
    Named{Kind::colour, "ratio_selected"},
    Named{Kind::colour, "textView_color"},
    Named{Kind::colour, "title_color"},
    Named{Kind::colour, "generate_none_enable_title"},
    Named{Kind::colour, "background"},
    // Videos: the waiting animation, and the placeholder of unfinished videos whose name ends in a space.
    Named{Kind::video, "generating"},
    Named{Kind::video, "video_generating "},
};

bool bundled(Kind kind, const std::string& name) {
    switch (kind) {
    case Kind::picture:
        return kit::namedImagePath(name).has_value();
    case Kind::colour:
        return kit::namedColor(name).has_value();
    case Kind::video:
        return kit::Bundle::main().pathForResource(name, "mp4").has_value();
    }
    return false;
}

const char* kindName(Kind kind) {
    return kind == Kind::picture ? "picture" : kind == Kind::colour ? "colour" : "video";
}

} // namespace

TEST(ResourceCatalogue, EveryPictureColourAndVideoTheScreensNameIsBundled) {
    for (const auto& named : namedByTheScreens) {
        SCOPED_TRACE(std::string(kindName(named.kind)) + " \"" + std::string(named.name) + "\"");
        EXPECT_TRUE(bundled(named.kind, std::string(named.name)));
    }
}

TEST(ResourceCatalogue, TheCatalogueContentsBuiltFromNumberedNamesAreBundled) {
    for (std::size_t i = 1; i <= cloud::artStyles.size(); ++i)
        EXPECT_TRUE(kit::namedImagePath("style_" + std::to_string(i))) << "style_" << i;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(kit::namedImagePath("discover_image_" + std::to_string(i))) << "discover_image_" << i;
        EXPECT_TRUE(kit::namedImagePath("video_Image_" + std::to_string(i))) << "video_Image_" << i;
        EXPECT_TRUE(kit::Bundle::main().pathForResource("video_" + std::to_string(i), "mp4"))
            << "video_" << i;
    }
}

// Names written as whole literals in the app's code, found where they are handed to the catalogue
// (names built from parts are listed above); a screen that asks for a picture nobody drew fails
// here rather than showing an empty space.
TEST(ResourceCatalogue, EveryNameTheAppCodeAsksForIsBundled) {
    struct Pattern {
        Kind kind;
        std::regex expression;
    };
    const std::array<Pattern, 5> patterns = {
        Pattern{
            Kind::picture,
            std::regex(
                R"re((?:namedImagePath|setImageNamed|setImageName|setBackgroundImageName|named)\(\s*"([^"]+)"\s*\))re")},
        Pattern{Kind::picture, std::regex(R"re((?:imageName|selectedImageName)\s*=\s*"([^"]+)"\s*[;,}])re")},
        // Tables of rows name their icons: any literal ending in "_icon" is one.
        Pattern{Kind::picture, std::regex(R"re("([A-Za-z0-9_]+_icon)")re")},
        Pattern{Kind::colour, std::regex(R"re(namedColor(?:OrWhite)?\(\s*"([^"]+)"\s*\))re")},
        Pattern{Kind::video, std::regex(R"re(pathForResource\(\s*"([^"]+)\"\s*,\s*"mp4\")re")},
    };
    int found = 0;
    for (const char* folder : {"Lumo", "MorrowFeedback"}) {
        const fs::path root = fs::path(LUMO_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (const auto& pattern : patterns) {
                for (std::sregex_iterator it(source.begin(), source.end(), pattern.expression), end;
                     it != end; ++it) {
                    ++found;
                    const std::string name = (*it)[1];
                    EXPECT_TRUE(bundled(pattern.kind, name))
                        << kindName(pattern.kind) << " \"" << name << "\" asked for in "
                        << entry.path().lexically_relative(LUMO_SOURCE_DIR).string();
                }
            }
        }
    }
    // The app asks for at least the tab bar's colour; finding nothing means the patterns broke.
    EXPECT_GT(found, 0);
}

TEST(ResourceCatalogue, EveryColourIsAValidHexColour) {
    std::ifstream in(kit::Bundle::main().resourcePath() / "colors.json");
    ASSERT_TRUE(in);
    const auto catalogue = nlohmann::json::parse(in);
    ASSERT_TRUE(catalogue.is_object());
    for (const auto& [name, value] : catalogue.items()) {
        ASSERT_TRUE(value.is_string()) << name;
        EXPECT_TRUE(kit::Color::fromHex(value.get<std::string>())) << name << ": " << value;
    }
}

// The bundle finds a picture by name anywhere among the resources; two files of one name would
// make which one shows depend on the order of the folders.
TEST(ResourceCatalogue, NoTwoPicturesOrVideosShareAName) {
    std::map<std::string, std::vector<fs::path>> byName;
    std::vector<fs::path> roots{kit::Bundle::main().resourcePath()};
    for (const auto& root : kit::Bundle::main().generatedRoots())
        roots.push_back(root);
    for (const auto& root : roots) {
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto extension = entry.path().extension().string();
            if (!entry.is_regular_file()) continue;
            if (extension == ".png" || extension == ".jpg" || extension == ".jpeg")
                byName["picture " + entry.path().stem().string()].push_back(entry.path());
            else if (extension == ".mp4")
                byName["video " + entry.path().stem().string()].push_back(entry.path());
        }
    }
    EXPECT_FALSE(byName.empty());
    for (const auto& [name, files] : byName) {
        std::string list;
        for (const auto& file : files)
            list += " " + file.string();
        EXPECT_EQ(files.size(), 1u) << name << " is bundled more than once:" << list;
    }
}
