// AI Art end to end in the real window against the embedded server: a random prompt, a style and
// the portrait ratio make a picture; the retry sheet makes another; HD ×4 enlarges that one; the
// enlarged picture is saved to the photo library; after a restart both creations are still in
// the history, and a Discover example opens its detail screen.
#include "tests/journey/JourneyDriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

// The size a JPEG file states in its frame header; empty when the file is no JPEG.
QSize jpegSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    auto at = [&](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    if (at(0) != 0xFF || at(1) != 0xD8) return {};
    for (qsizetype i = 2; i + 9 < bytes.size();) {
        if (at(i) != 0xFF) return {};
        const unsigned marker = at(i + 1);
        const qsizetype length = qsizetype(at(i + 2) << 8 | at(i + 3));
        // Start-of-frame markers C0 to CF, except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return QSize(int(at(i + 7) << 8 | at(i + 8)), int(at(i + 5) << 8 | at(i + 6)));
        i += 2 + length;
    }
    return {};
}

// The creation folders under Documents/ (named by a UUID), each with its picture's size.
std::map<QString, QSize> creations(const QString& dataDir) {
    static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    std::map<QString, QSize> found;
    QDir documents(dataDir + "/Documents");
    for (const auto& name : documents.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (uuid.match(name).hasMatch())
            found[name] = jpegSize(documents.filePath(name + "/PromptPhoto.jpg"));
    return found;
}

// The creations once `done` holds for them and each is written whole: the result screen can show
// before the app's work queue has stored the picture (seen on a busy machine). After a minute,
// whatever there is, for the test to judge.
template <typename Done> std::map<QString, QSize> creationsOnce(const QString& dataDir, Done done) {
    QDeadlineTimer deadline(60000);
    auto found = creations(dataDir);
    auto ready = [&] {
        return done(found) && std::all_of(found.begin(), found.end(),
                                          [](const auto& entry) { return entry.second.isValid(); });
    };
    while (!ready() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        found = creations(dataDir);
    }
    return found;
}

std::map<QString, QSize> creations(const QString& dataDir, std::size_t count) {
    return creationsOnce(dataDir, [count](const auto& found) { return found.size() >= count; });
}

// With LUMO_SHOTS_DIR set, each screen and sheet is left there as "art-<name>.png", once `still`
// (an item of the screen) has come to rest.
bool shot(journey::Lumo& app, const QString& name, const QString& still) {
    const auto folder = qEnvironmentVariable("LUMO_SHOTS_DIR");
    if (folder.isEmpty()) return true;
    return app.waitForItem(still) && app.screenshot(folder + "/art-" + name + ".png");
}

bool isSelected(const QJsonObject& item) {
    return item.value("selected").toBool() || item.value("props").toObject().value("selected").toBool();
}

} // namespace

TEST(ArtJourney, APictureIsMadeEnlargedSavedAndStillThereAfterARestart) {
    QTemporaryDir data, pictures;
    ASSERT_TRUE(data.isValid() && pictures.isValid());
    // Saved pictures go to <pictures>/Lumo rather than the user's own folder.
    qputenv("XDG_PICTURES_DIR", pictures.path().toUtf8());
    {
        journey::Lumo app({data.path(), {390, 844}, {}});
        ASSERT_TRUE(app.passOnboarding()) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap("tabBar/0")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("PhotoViewController")) << qPrintable(app.lastError());

        const QString card = "photoTableView/1.0/";
        EXPECT_TRUE(shot(app, "tab", card + "generateButton"));
        ASSERT_TRUE(app.tap(card + "randomButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitUntil(card + "photoTextView", [](const QJsonObject& item) {
            return !item.value("text").toString().isEmpty();
        })) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap(card + "styleCollectionView/2")) << qPrintable(app.lastError());
        // The chosen style's cover takes the selection colour.
        ASSERT_TRUE(app.waitUntil(card + "styleCollectionView/2/coverView", [](const QJsonObject& item) {
            return item.value("props").toObject().value("backgroundColor").toString() == "#FFB06BFF";
        })) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap(card + "seconRatioButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitUntil(card + "seconRatioButton", isSelected)) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitUntil(card + "generateButton", [](const QJsonObject& item) {
            return item.value("enabled").toBool();
        })) << qPrintable(app.lastError());
        EXPECT_TRUE(shot(app, "tab-ready", card + "seconRatioButton"));
        ASSERT_TRUE(app.tap(card + "generateButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("GeneratingViewController")) << qPrintable(app.lastError());
        shot(app, "generating", "titleLabel"); // the render may be over before the screen is still
        ASSERT_TRUE(app.waitForScreen("ResultViewController")) << qPrintable(app.lastError());

        auto made = creations(data.path(), 1);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made.begin()->second, QSize(768, 1024));
        EXPECT_TRUE(shot(app, "result", "hdButton"));

        // Recreate: the retry sheet over the result, and "Generate Again" makes a second creation.
        ASSERT_TRUE(app.tap("recreateButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("TrySheetViewController")) << qPrintable(app.lastError());
        EXPECT_TRUE(shot(app, "try-sheet", "generateAgainButton"));
        app.mark();
        ASSERT_TRUE(app.tap("generateAgainButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("GeneratingViewController")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("ResultViewController")) << qPrintable(app.lastError());
        const auto before = creations(data.path(), 2);
        ASSERT_EQ(before.size(), 2u);

        ASSERT_TRUE(app.tap("hdButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("ResolutionSheetViewController")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap("secondButton")) << qPrintable(app.lastError());
        EXPECT_TRUE(shot(app, "resolution-sheet", "upscaleButton"));
        ASSERT_TRUE(app.tap("upscaleButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("UpscaleGeneratingViewController")) << qPrintable(app.lastError());
        EXPECT_TRUE(shot(app, "upscale-generating", "titleLabel"));
        app.mark(); // the result showed again as the sheet went
        ASSERT_TRUE(app.waitForScreen("ResultViewController")) << qPrintable(app.lastError());
        // The enlarged picture replaced the second creation, whose folder went with it.
        made = creationsOnce(data.path(), [&](const auto& found) {
            std::size_t kept = 0;
            for (const auto& entry : before)
                kept += found.count(entry.first);
            return found.size() == 2 && kept == 1;
        });
        ASSERT_EQ(made.size(), 2u);
        std::size_t kept = 0;
        for (const auto& [folder, size] : before)
            kept += made.erase(folder);
        EXPECT_EQ(kept, 1u);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made.begin()->second, QSize(768 * 4, 1024 * 4));
        EXPECT_FALSE(app.find("hdButton").value("found").toBool()); // no HD for an enlarged picture

        // Saved once the enlarged picture is on screen.
        ASSERT_TRUE(app.waitUntil(
            "resultImage",
            [](const QJsonObject& item) {
                return item.value("props").toObject().value("sourceKind").toString() == "bitmap";
            },
            60000))
            << qPrintable(app.lastError());
        EXPECT_TRUE(shot(app, "result-upscaled", "downloadButton"));
        ASSERT_TRUE(app.tap("downloadButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForItem("alert/OK", 60000)) << qPrintable(app.lastError());
        EXPECT_TRUE(shot(app, "result-saved", "alert/OK"));
        const auto saved = QDir(pictures.path() + "/Lumo").entryList({"*.jpg"}, QDir::Files);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(jpegSize(pictures.path() + "/Lumo/" + saved.first()), QSize(768 * 4, 1024 * 4));
        ASSERT_TRUE(app.tap("alert/OK")) << qPrintable(app.lastError());
    }
    // A new run over the same data: the first creation and the enlarged one, which replaced the
    // second, are listed.
    journey::Lumo again({data.path(), {390, 844}, {}});
    EXPECT_TRUE(again.waitForLine("prompt item count is: 2")) << qPrintable(again.lastError());
    ASSERT_TRUE(again.waitForScreen("HeadshotViewController")) << qPrintable(again.lastError());

    // A Discover example opens its detail screen.
    ASSERT_TRUE(again.tap("tabBar/0")) << qPrintable(again.lastError());
    ASSERT_TRUE(again.waitForScreen("PhotoViewController")) << qPrintable(again.lastError());
    ASSERT_TRUE(again.swipe("photoTableView", 0, -300)) << qPrintable(again.lastError());
    // The list coasts on after the swipe: the first example it comes to rest on is opened.
    QString example;
    for (int row = 0; row < 8 && example.isEmpty(); ++row) {
        const QString path = QString("photoTableView/2.%1").arg(row);
        if (again.waitForItem(path, 2000)) example = path;
    }
    ASSERT_FALSE(example.isEmpty()) << "no Discover example on screen";
    ASSERT_TRUE(again.tap(example)) << qPrintable(again.lastError());
    ASSERT_TRUE(again.waitForScreen("DetailViewController")) << qPrintable(again.lastError());
    EXPECT_TRUE(again.waitUntil("textView", [](const QJsonObject& item) {
        return !item.value("text").toString().isEmpty();
    })) << qPrintable(again.lastError());
    EXPECT_TRUE(shot(again, "detail", "generateButton"));
}
