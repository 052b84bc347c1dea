#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts lumo offscreen with a fresh data folder and answers the saved window picture.
QImage screenshot(const QStringList& extra, QString* output = nullptr) {
    QTemporaryDir dir;
    QString file = dir.filePath("window.png");
    QProcess lumo;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    lumo.setProcessEnvironment(environment);
    lumo.setProcessChannelMode(QProcess::MergedChannels);
    lumo.start(LUMO_APP_PATH, QStringList{"--data", dir.filePath("data"), "--screenshot", file,
                                          "--screenshot-after", "1"} + extra);
    if (!lumo.waitForFinished(60000)) {
        lumo.kill();
        return {};
    }
    if (output) *output = QString::fromUtf8(lumo.readAll());
    return QImage(file);
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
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
