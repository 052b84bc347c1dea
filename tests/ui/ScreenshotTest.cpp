#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts lumo offscreen and answers the saved window picture; a fresh data folder unless given.
QImage screenshot(const QStringList& extra, QString* output = nullptr, QString dataDir = {}, int after = 1) {
    QTemporaryDir dir;
    if (dataDir.isEmpty()) dataDir = dir.filePath("data");
    QString file = dir.filePath("window.png");
    QProcess lumo;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt's scene graph leaves caches at exit; what is checked here is the window, not the toolkit's leaks.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    lumo.setProcessEnvironment(environment);
    lumo.setProcessChannelMode(QProcess::MergedChannels);
    lumo.start(LUMO_APP_PATH, QStringList{"--data", dataDir, "--screenshot", file, "--screenshot-after",
                                          QString::number(after)} +
                                  extra);
    if (!lumo.waitForFinished(120000)) {
        lumo.kill();
        return {};
    }
    if (output) *output = QString::fromUtf8(lumo.readAll());
    return QImage(file);
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace

TEST(Window, OpensPhoneSizedAndShowsSomething) {
    QString output;
    auto image = screenshot({}, &output);
    ASSERT_FALSE(image.isNull()) << output.toStdString();
    EXPECT_EQ(image.width(), 390);
    EXPECT_EQ(image.height(), 844);
    EXPECT_GT(distinctColours(image), 8) << "the window is blank";
}

TEST(Window, TakesTheSizeAskedFor) {
    auto image = screenshot({"--size", "360x640"});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 360);
    EXPECT_EQ(image.height(), 640);
}

namespace {
QString sessionUid(const QString& dataDir) {
    QFile file(dataDir + "/session.json");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("uid").toString();
}

// Positions of the lines in order; -1 for the first one missing.
int firstMissingInOrder(const QString& output, const QStringList& lines) {
    qsizetype at = 0;
    for (int i = 0; i < lines.size(); ++i) {
        at = output.indexOf(lines[i], at);
        if (at < 0) return i;
    }
    return -1;
}
} // namespace

// The first launch signs in, decides, and opens onboarding; the next launch restores the same user.
TEST(Launch, FirstRunOpensOnboardingAndTheNextRunRestoresTheUser) {
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    QString output;
    // Long enough for the embedded server to come up (slow under sanitizers) and the 3 s route.
    auto image = screenshot({}, &output, data, 30);
    ASSERT_FALSE(image.isNull()) << output.toStdString();
    const QStringList expected{"Internet Connection Available!", "Authentication success!",
                               "state:", "Showing OnboardingViewController"};
    EXPECT_EQ(firstMissingInOrder(output, expected), -1) << output.toStdString();
    auto uid = sessionUid(data);
    ASSERT_FALSE(uid.isEmpty()) << output.toStdString();

    QString second;
    (void)screenshot({}, &second, data, 8);
    EXPECT_EQ(sessionUid(data), uid);
    EXPECT_TRUE(second.contains("Authentication success!")) << second.toStdString();
}
