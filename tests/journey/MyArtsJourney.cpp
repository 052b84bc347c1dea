#include "tests/journey/JourneyDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A person makes a video and a picture, finds them in My Arts, keeps, shares and deletes them,
// in the real window against the embedded server.

namespace {

std::string why(journey::Lumo& app) {
    return app.lastError().toStdString();
}

void openMyArtsVideos(journey::Lumo& app) {
    ASSERT_TRUE(app.tap("tabBar/2")) << why(app);
    ASSERT_TRUE(app.waitForScreen("MyArtsViewController")) << why(app);
    ASSERT_TRUE(app.tap("videoButton")) << why(app);
    ASSERT_TRUE(app.waitUntil("videoButton", [](const QJsonObject& button) {
        return button.value("props").toObject().value("selected").toBool();
    })) << why(app);
}

bool playsStoredFile(const QJsonObject& player) {
    return player.value("props").toObject().value("source").toString().contains("/Documents/userVideos/");
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files);
}

// The first row's menu → Delete → OK: the row goes and the empty state shows.
void deleteTheFirstRow(journey::Lumo& app) {
    ASSERT_TRUE(app.tap("myArtsTableView/0/optionsButton")) << why(app);
    ASSERT_TRUE(app.tap("menu/Delete")) << why(app);
    ASSERT_TRUE(app.tap("alert/OK")) << why(app);
    ASSERT_TRUE(app.waitForItem("noPromtsView/titleLabel")) << why(app);
    EXPECT_FALSE(app.find("myArtsTableView/0").value("found").toBool());
}

} // namespace

TEST(MyArtsJourney, AVideoIsAskedForFoundReadyKeptAndDeletedForGood) {
    QTemporaryDir home;
    const QString pictures = home.filePath("Pictures");
    QDir().mkpath(pictures);
    qputenv("XDG_PICTURES_DIR", pictures.toUtf8());
    journey::Lumo::Options options;
    options.dataDir = home.filePath("data");
    QString videoFile;
    {
        journey::Lumo app(options);
        ASSERT_TRUE(app.passOnboarding()) << why(app);

        // The prompt card: the dice fills the field, then Generate opens the wait screen.
        ASSERT_TRUE(app.tap("tabBar/1")) << why(app);
        ASSERT_TRUE(app.waitForScreen("VideoViewController")) << why(app);
        ASSERT_TRUE(app.tap("videoTableView/0/randomButton")) << why(app);
        ASSERT_TRUE(app.waitUntil("videoTableView/0/generateButton", [](const QJsonObject& button) {
            return button.value("enabled").toBool() &&
                   button.value("props").toObject().value("enabled").toBool(true);
        })) << why(app);
        app.mark();
        ASSERT_TRUE(app.tap("videoTableView/0/generateButton")) << why(app);
        ASSERT_TRUE(app.waitForScreen("GeneratingViewController")) << why(app);
        ASSERT_TRUE(app.waitForLine("videoId: ")) << why(app);

        // "Notify Me", then back to work.
        ASSERT_TRUE(app.tap("actionButton")) << why(app);
        if (app.waitForItem("alert/OK", 3000)) {
            ASSERT_TRUE(app.tap("alert/OK")) << why(app);
        }
        ASSERT_TRUE(app.tap("closeButton")) << why(app);
        ASSERT_TRUE(app.waitForScreen("VideoViewController")) << why(app);

        // The server finishes the video and the person is told on the desktop.
        EXPECT_TRUE(app.waitForLine("Notification: ")) << why(app);

        // My Arts → Videos: without a pull, the finished video is listed and, once it is on the
        // device, the row plays it from there.
        openMyArtsVideos(app);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(app.waitUntil("myArtsTableView/0/videoView/playerLayer", playsStoredFile,
                                  journey::Lumo::screenTimeoutMs))
            << why(app);
        videoFile = app.props("myArtsTableView/0/videoView/playerLayer").value("source").toString();
        EXPECT_TRUE(QFileInfo::exists(videoFile)) << videoFile.toStdString();
        app.screenshot(home.filePath("videos.png"));

        // Save: the file lands in the library folder, and only then is it reported saved.
        app.mark();
        ASSERT_TRUE(app.tap("myArtsTableView/0/optionsButton")) << why(app);
        ASSERT_TRUE(app.tap("menu/Save Video")) << why(app);
        ASSERT_TRUE(app.waitForLine("Download success")) << why(app);
        const auto saved = filesIn(pictures + "/Lumo");
        ASSERT_EQ(saved.size(), 1) << saved.join(", ").toStdString();
        EXPECT_TRUE(saved.first().endsWith(".mp4"));
        EXPECT_EQ(QFileInfo(pictures + "/Lumo/" + saved.first()).size(), QFileInfo(videoFile).size());
        ASSERT_TRUE(app.tap("alert/OK")) << why(app);

        // Delete, confirmed: the row goes, and the empty state shows.
        deleteTheFirstRow(app);
        if (HasFatalFailure()) return;
        EXPECT_FALSE(QFileInfo::exists(videoFile));
    }

    // After a restart the video is still gone: the backend keeps the deletion mark.
    journey::Lumo again(options);
    ASSERT_TRUE(again.waitForScreen("HeadshotViewController")) << why(again);
    openMyArtsVideos(again);
    if (HasFatalFailure()) return;
    again.mark();
    ASSERT_TRUE(again.swipe("myArtsTableView", 0, 320)) << why(again);
    ASSERT_TRUE(again.waitForLine("userGeneratedVideos.count:0")) << why(again);
    EXPECT_TRUE(again.waitForItem("noPromtsView/titleLabel")) << why(again);
    EXPECT_FALSE(QFileInfo::exists(videoFile));
}

TEST(MyArtsJourney, APictureMadeInTheArtTabIsListedOpenedSharedAndDeleted) {
    journey::Lumo app;
    ASSERT_TRUE(app.passOnboarding()) << why(app);

    ASSERT_TRUE(app.tap("tabBar/0")) << why(app);
    ASSERT_TRUE(app.waitForScreen("PhotoViewController")) << why(app);
    ASSERT_TRUE(app.type("photoTableView/1.0/photoTextView", "a lighthouse on a cliff at dusk")) << why(app);
    ASSERT_TRUE(app.tap("photoTableView/1.0/generateButton")) << why(app);
    ASSERT_TRUE(app.waitForScreen("GeneratingViewController")) << why(app);
    ASSERT_TRUE(app.waitForScreen("ResultViewController")) << why(app);
    ASSERT_TRUE(app.tap("closeButton")) << why(app);
    ASSERT_TRUE(app.waitForScreen("PhotoViewController")) << why(app);

    // Listed in My Arts, with its picture.
    ASSERT_TRUE(app.tap("tabBar/2")) << why(app);
    ASSERT_TRUE(app.waitForScreen("MyArtsViewController")) << why(app);
    ASSERT_TRUE(app.waitUntil("myArtsTableView/0/promptTitle", [](const QJsonObject& label) {
        return label.value("text").toString() == "a lighthouse on a cliff at dusk";
    })) << why(app);
    EXPECT_TRUE(
        app.props("myArtsTableView/0/promptPhoto").value("resolved").toString().endsWith("PromptPhoto.jpg"));
    if (auto folder = qEnvironmentVariable("LUMO_SHOTS_DIR"); !folder.isEmpty())
        app.screenshot(QDir(folder).filePath("myarts-pictures.png"));

    // Opened on the result screen, and back.
    ASSERT_TRUE(app.tap("myArtsTableView/0/promptPhoto")) << why(app);
    ASSERT_TRUE(app.waitForScreen("ResultViewController")) << why(app);
    ASSERT_TRUE(app.tap("closeButton")) << why(app);
    ASSERT_TRUE(app.waitForScreen("MyArtsViewController")) << why(app);

    // Shared: the stored copy's address goes to the clipboard.
    app.mark();
    ASSERT_TRUE(app.tap("myArtsTableView/0/optionsButton")) << why(app);
    ASSERT_TRUE(app.tap("menu/Share")) << why(app);
    ASSERT_TRUE(app.waitForLine("Shared 1 file(s) to the clipboard")) << why(app);
    EXPECT_TRUE(app.waitForLine("/Documents/PromptPhoto/")) << why(app);
    // The desktop's note says where the file went; it closes with OK.
    ASSERT_TRUE(app.tap("alert/OK")) << why(app);

    // Deleted after confirming.
    deleteTheFirstRow(app);
}
