/*
 * Runs a photo library over a small folder tree on disk and checks what it lists, fetches and
 * loads. The fixture rebuilds the tree before each test, mixing photos that must be found with
 * entries that must stay invisible. Identifiers are paths relative to the root, and fetching and
 * loading must both refuse one that leads elsewhere.
 */
#include "Platform/photos/FolderPhotoLibrary.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FolderPhotoLibraryTest : public testing::Test {
  protected:
    // The folder carries the running test's name so that tests do not share files, and it is
    // cleared first because nothing removes it afterwards.
    void SetUp() override {
        base = fs::path(LUMO_BINARY_DIR) / "platform_imaging_library" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base);
        root = base / "Pictures";
        fs::create_directories(root / "Holiday");
        fs::create_directories(root / ".thumbnails");
        const auto photo = testpictures::readFile(testpictures::dataPath("astronaut.jpg"));
        write(root / "b.jpg", photo);
        write(root / "Holiday" / "a.JPEG", photo);
        write(root / ".thumbnails" / "t.jpg", photo);
        write(root / "notes.txt", {'h', 'i'});
        write(base / "secret.jpg", photo); // beside the library, not in it
        fs::create_symlink(base / "secret.jpg", root / "link.jpg");
    }
    static void write(const fs::path& file, const std::vector<std::uint8_t>& data) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    fs::path base, root;
};

} // namespace

TEST_F(FolderPhotoLibraryTest, ListsPhotosByStableRelativeIdentifiers) {
    platform::FolderPhotoLibrary library(root);
    const std::vector<std::string> expected = {"Holiday/a.JPEG", "b.jpg"};
    EXPECT_EQ(library.allAssetIdentifiers(), expected);
    // Another instance (another launch) names the same photos the same way.
    EXPECT_EQ(platform::FolderPhotoLibrary(root).allAssetIdentifiers(), expected);
    // Known identifiers come back in the order asked for, not in listing order, and the missing
    // one is dropped without failing the rest.
    EXPECT_EQ(library.fetchAssets({"b.jpg", "missing.jpg", "Holiday/a.JPEG"}),
              (std::vector<std::string>{"b.jpg", "Holiday/a.JPEG"}));
}

TEST_F(FolderPhotoLibraryTest, IdentifiersLeadingOutOfTheFolderAreUnknown) {
    platform::FolderPhotoLibrary library(root);
    // The last entry needs its explicit length of 7 to keep the null byte: cut at that byte it
    // would read "b.jpg", which exists.
    const std::vector<std::string> hostile = {
        "../secret.jpg", "Holiday/../../secret.jpg", (base / "secret.jpg").string(), "link.jpg", "",
        "notes.txt",     std::string("b.jpg\0x", 7)};
    EXPECT_TRUE(library.fetchAssets(hostile).empty());
    for (const auto& identifier : hostile)
        EXPECT_FALSE(library.requestImage(identifier, {})) << identifier;
}

TEST_F(FolderPhotoLibraryTest, LoadsAtFullSizeOrReduced) {
    platform::FolderPhotoLibrary library(root);
    auto full = library.requestImage("Holiday/a.JPEG", {});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), 512);
    kit::PhotoLibraryRequestOptions options;
    options.maximumLongSide = 200;
    auto reduced = library.requestImage("b.jpg", options);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width(), 200);
    EXPECT_EQ(reduced->height(), 200);
}

TEST_F(FolderPhotoLibraryTest, ADamagedFileFailsToLoad) {
    auto photo = testpictures::readFile(testpictures::dataPath("astronaut.jpg"));
    photo.resize(photo.size() / 2);
    write(root / "cut.jpg", photo);
    platform::FolderPhotoLibrary library(root);
    // Fetching still knows the cut file; the damage shows when its pixels are requested.
    EXPECT_EQ(library.fetchAssets({"cut.jpg"}).size(), 1u);
    EXPECT_FALSE(library.requestImage("cut.jpg", {}));
}
