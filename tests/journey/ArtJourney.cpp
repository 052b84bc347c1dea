// AI Art end to end in the real window against the embedded server: a random prompt, a style and
// the portrait ratio make a picture; HD ×4 enlarges it; the enlarged picture is saved to the
// photo library; after a restart the creation is still in the history.
#include "tests/journey/JourneyDriver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>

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
        journey::Lumo app({data.path()});
        ASSERT_TRUE(app.waitForScreen("OnboardingViewController")) << qPrintable(app.lastError());
        // Two pages, and a third asking for a rating when the remote configuration says so.
        for (int page = 0; page < 3; ++page) {
            ASSERT_TRUE(app.waitUntil("continueButton", [](const QJsonObject& item) {
                return item.value("enabled").toBool();
            })) << qPrintable(app.lastError());
            ASSERT_TRUE(app.tap("continueButton")) << qPrintable(app.lastError());
            if (page == 2 || app.waitForScreen("HeadshotViewController", 3000)) break;
            ASSERT_TRUE(app.waitForItem(QString("collectionView/%1").arg(page + 1)))
                << qPrintable(app.lastError());
        }
        ASSERT_TRUE(app.waitForScreen("HeadshotViewController")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap("tabBar/0")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("PhotoViewController")) << qPrintable(app.lastError());

        const QString card = "photoTableView/1.0/";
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
        ASSERT_TRUE(app.tap(card + "generateButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("GeneratingViewController")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("ResultViewController")) << qPrintable(app.lastError());

        auto made = creations(data.path());
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made.begin()->second, QSize(768, 1024));
        const QString first = made.begin()->first;

        ASSERT_TRUE(app.tap("hdButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("ResolutionSheetViewController")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap("secondButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.tap("upscaleButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForScreen("UpscaleGeneratingViewController")) << qPrintable(app.lastError());
        app.mark(); // the first result showed again as the sheet went
        ASSERT_TRUE(app.waitForScreen("ResultViewController")) << qPrintable(app.lastError());
        made = creations(data.path());
        ASSERT_EQ(made.size(), 2u);
        made.erase(first);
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
        ASSERT_TRUE(app.tap("downloadButton")) << qPrintable(app.lastError());
        ASSERT_TRUE(app.waitForItem("alert/OK", 60000)) << qPrintable(app.lastError());
        const auto saved = QDir(pictures.path() + "/Lumo").entryList({"*.jpg"}, QDir::Files);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(jpegSize(pictures.path() + "/Lumo/" + saved.first()), QSize(768 * 4, 1024 * 4));
        ASSERT_TRUE(app.tap("alert/OK")) << qPrintable(app.lastError());
    }
    // A new run over the same data: the enlarged creation, which replaced the first, is listed.
    journey::Lumo again({data.path()});
    EXPECT_TRUE(again.waitForLine("prompt item count is: 1")) << qPrintable(again.lastError());
    EXPECT_TRUE(again.waitForScreen("HeadshotViewController")) << qPrintable(again.lastError());
}
