// Quitting never crashes: a window busy laying out text and decoding pictures is quit by closing it
// and by SIGTERM, several times each, and must end by returning from main, with nothing running
// on after the application has gone (under the sanitizers, a use after free fails the run).
#include "Kit/Foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Exit, QuittingWhileTextAndPicturesAreBeingMadeEndsCleanly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Twelve pictures, each decoded anew at every turn of the probe.
    for (int i = 0; i < 12; ++i) {
        auto picture =
            kit::Bundle::main().pathForResource("discover_image_" + std::to_string(i % 6 + 1), "jpg");
        ASSERT_TRUE(picture);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(picture->string()),
                                folder.filePath(QString("p%1.jpg").arg(i))));
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Text is then laid out on a render thread of its own, as in a desktop session.
    environment.insert("QT_QUICK_BACKEND", "software");
    environment.insert("QSG_RENDER_LOOP", "threaded");
    // What counts here is a crash or a use after free; Qt's caches left at exit are not.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    for (const char* mode : {"close", "term"}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(mode) + " run " + std::to_string(run));
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.setProcessChannelMode(QProcess::MergedChannels);
            probe.start(EXIT_PROBE_PATH, {mode, folder.path()});
            ASSERT_TRUE(probe.waitForFinished(180000));
            const auto output = QString::fromUtf8(probe.readAll()).toStdString();
            EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output;
            EXPECT_EQ(probe.exitCode(), 0) << output;
            EXPECT_NE(output.find("quitting with"), std::string::npos) << output;
            EXPECT_NE(output.find("clean exit"), std::string::npos) << output;
            EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
        }
    }
}
