// The headshot studio in the real window, against the embedded server with short trainings: a
// Pictures folder of twelve photos, one of them without a face, through the import, the catalogue
// and the training to the cards; two photos kept, the rest dropped; then a new pack from the
// checked screen; started again, the launch opens the newest pack's cards once.
#include "tests/journey/JourneyDriver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

#define STEP(call) ASSERT_TRUE(call) << app.lastError().toStdString()

QString sample(const char* name) {
    return QString(LUMO_SOURCE_DIR) + "/tests/platform_imaging/data/" + name;
}

// The pack ids the result cards asked "getResult" for, in order (from the console's "body" lines).
QStringList requestedPacks(const QString& output) {
    QStringList packs;
    static const QRegularExpression body(R"re(body\{[^\n]*"packId":"([^"]+)")re");
    for (auto it = body.globalMatch(output); it.hasNext();)
        packs << it.next().captured(1);
    return packs;
}

bool textIs(const QJsonObject& item, const QString& text) {
    return item.value("text").toString() == text;
}

// With LUMO_SHOTS_DIR set, each screen of the studio is left there as "headshot-<name>.png", once
// `still` (an item of the screen) has come to rest.
bool shot(journey::Lumo& app, const QString& name, const QString& still) {
    const auto folder = qEnvironmentVariable("LUMO_SHOTS_DIR");
    if (folder.isEmpty()) return true;
    return app.waitForItem(still) && app.screenshot(folder + "/headshot-" + name + ".png");
}

} // namespace

TEST(HeadshotJourney, TwelvePhotosLeadToCardsTwoAreKeptTheCheckedScreenMakesANewPackAndARestartOpensItOnce) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(QFile::copy(sample("astronaut.jpg"),
                                pictures.filePath(QString("selfie-%1.jpg").arg(i, 2, 10, QChar('0')))));
    ASSERT_TRUE(QFile::copy(sample("coffee.jpg"), pictures.filePath("selfie-11.jpg")));
    ::setenv("XDG_PICTURES_DIR", pictures.path().toUtf8().constData(), 1);

    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    journey::Lumo::Options options;
    options.dataDir = data.path();
    // Tall enough that the middle of the window lies above the ready sheet (420 points high).
    options.size = {390, 900};
    {
        options.arguments = {"--server-arguments", "--training-seconds 2 --pack-seconds 2"};
        journey::Lumo app(options);

        STEP(app.passOnboarding());

        // The guide, the grid, and all twelve photos picked.
        STEP(app.tap("generateButton"));
        STEP(app.waitForScreen("HeadshotTypeViewController"));
        STEP(app.waitForItem("typeTableView/1"));
        STEP(shot(app, "type", "uploadButton"));
        STEP(app.tap("uploadButton"));
        STEP(app.waitForScreen("HeadshotSelectViewController"));
        STEP(app.tap("selectCollectionView/0/addButton"));
        STEP(app.waitForScreen("PhotoPickerViewController"));
        for (int i = 0; i < 12; ++i)
            STEP(app.tap(QString("collectionView/%1").arg(i)));
        STEP(app.tap("addButton"));
        STEP(app.waitForScreen("HeadshotSelectViewController"));
        STEP(app.waitUntil("photoCountLabel",
                           [](const QJsonObject& label) { return textIs(label, "(12 photos)"); }));
        STEP(shot(app, "select", "uploadButton"));

        // The import refuses the photo without a face; it leaves the grid.
        STEP(app.tap("uploadButton"));
        STEP(app.waitForItem("alert/OK", journey::Lumo::screenTimeoutMs));
        STEP(shot(app, "importing", "alert/OK"));
        STEP(app.tap("alert/OK"));
        STEP(app.waitUntil("photoCountLabel",
                           [](const QJsonObject& label) { return textIs(label, "(11 photos)"); }));
        // The refused photo stays in view beneath, with why.
        STEP(app.waitUntil("refusedCollectionView/0/reasonLabel",
                           [](const QJsonObject& label) { return textIs(label, "No face found"); }));
        STEP(shot(app, "select-refused", "refusedCollectionView/0/reasonLabel"));
        STEP(app.waitUntil("uploadButton", [](const QJsonObject& button) {
            return button.value("props").toObject().value("title").toString() == "Continue";
        }));

        // Eleven pass: gender, the catalogue, the confirmation, the training.
        STEP(app.tap("uploadButton"));
        STEP(app.waitForScreen("SelectGenderViewController"));
        STEP(shot(app, "gender", "maleView"));
        STEP(app.tap("femaleView"));
        STEP(app.waitForScreen("PickCategoryViewController"));
        STEP(app.waitForItem("categoryTableView/0/categoryCollectionView/0"));
        STEP(shot(app, "catalogue", "backButton"));
        STEP(app.tap("categoryTableView/0/categoryCollectionView/0"));
        STEP(app.waitForScreen("UseThisModelViewController"));
        STEP(shot(app, "use-this-model", "useModelButton"));
        STEP(app.tap("useModelButton"));
        STEP(app.waitForScreen("CreatingViewController"));
        STEP(shot(app, "creating", "notifyButton"));
        STEP(app.waitForScreen("TakeLookViewController"));
        STEP(shot(app, "take-look", "takeLookButton"));
        STEP(app.tap("takeLookButton"));
        STEP(app.waitForScreen("ResultCardsViewController"));

        // The cards: the first two kept, the others dropped; then the checked screen.
        QString count;
        STEP(app.waitUntil("countLabel", [&count](const QJsonObject& label) {
            count = label.value("text").toString();
            return count.toInt() > 2;
        }));
        const int cards = count.toInt();
        STEP(app.tap("reportButton"));
        STEP(app.waitForScreen("FeedbackViewController"));
        STEP(shot(app, "feedback", "submitButton"));
        STEP(app.tap("closeButton"));
        STEP(app.waitForScreen("ResultCardsViewController"));
        // Taken after the form's round trip: by then the top card's picture has faded in.
        STEP(shot(app, "cards", "saveButton"));
        for (int left = cards; left > 0; --left) {
            STEP(app.tap(left > cards - 2 ? "saveButton" : "deleteButton"));
            const QString next = QString::number(left - 1);
            STEP(app.waitUntil("countLabel",
                               [&next](const QJsonObject& label) { return textIs(label, next); }));
        }
        STEP(app.waitForScreen("CheckedViewController"));
        STEP(shot(app, "checked", "tryView"));

        // A new pack with the same model image: its own cards. This time the ready sheet is sent
        // away by a tap beside it; the progress screen itself then says so and leads to the cards.
        app.mark();
        STEP(app.tap("generateButton"));
        STEP(app.waitForScreen("CreatingViewController"));
        STEP(app.waitForScreen("TakeLookViewController"));
        STEP(app.tap("layer/TakeLookViewController")); // its centre is on the dimmed area above the sheet
        STEP(app.waitUntil("notifyButton", [](const QJsonObject& button) {
            return button.value("props").toObject().value("title").toString() == "Take a Look";
        }));
        STEP(shot(app, "creating-ready", "notifyButton"));
        // Only with the sheet gone does this tap reach the button.
        STEP(app.tap("notifyButton"));
        STEP(app.waitForScreen("ResultCardsViewController"));
        STEP(app.waitUntil("countLabel", [](const QJsonObject& label) {
            return label.value("text").toString().toInt() > 0;
        }));
        const QStringList packs = requestedPacks(app.output());
        ASSERT_EQ(packs.size(), 2) << app.output().toStdString();
        EXPECT_NE(packs[0], packs[1]);

        // The two kept photos are in Pictures/Lumo.
        const QDir saved(pictures.filePath("Lumo"));
        EXPECT_EQ(saved.entryList({"*.jpg"}, QDir::Files).size(), 2);
    }

    // Started again: the newest pack's cards were seen from the progress screen, not at a launch,
    // so the launch opens them, once, and then the checked screen follows the last card.
    journey::Lumo app(options);
    STEP(app.waitForScreen("ResultCardsViewController"));
    QString count;
    STEP(app.waitUntil("countLabel", [&count](const QJsonObject& label) {
        count = label.value("text").toString();
        return count.toInt() > 0;
    }));
    for (int left = count.toInt(); left > 0; --left) {
        STEP(app.tap("deleteButton"));
        const QString next = QString::number(left - 1);
        STEP(app.waitUntil("countLabel", [&next](const QJsonObject& label) { return textIs(label, next); }));
    }
    STEP(app.waitForScreen("CheckedViewController"));
    EXPECT_EQ(app.output().count("Showing ResultCardsViewController"), 1) << app.output().toStdString();
    EXPECT_EQ(app.output().count("Showing CheckedViewController"), 1) << app.output().toStdString();
}
