// Quitting never crashes: a window busy laying out text and decoding pictures is quit by closing it
// and by SIGTERM, several times each, and must end by returning from main, with nothing running
// on after the application has gone (under the sanitizers, a use after free fails the run); and the
// real program in an X session quits cleanly every time.
#include "Kit/Foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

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

#ifdef LUMO_APP_PATH
// The real program in an X session (a private Xvfb), where Qt Quick would render on a thread of
// its own with OpenGL: quit by SIGTERM once its first screen shows, several times, it ends with 0
// and no crash. With text laid out on a render thread, about every second quit crashed in FreeType.
TEST(Exit, TheAppInAnXSessionQuitsCleanlyEveryTime) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    QProcess display;
    display.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    display.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(display.waitForStarted(10000));
    QString number;
    while (!number.contains('\n') && display.waitForReadyRead(60000))
        number += QString::fromLatin1(display.readAll());
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb named no display";

    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":" + number.trimmed());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QSG_RENDER_LOOP");
    environment.remove("QT_QUICK_BACKEND");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(LUMO_APP_PATH, {"--data", data.path()});
        ASSERT_TRUE(app.waitForStarted(10000));
        QString output;
        // The first screen after the launch screen: onboarding at the first start, a tab after it.
        const QRegularExpression shown("Showing (?!SplashViewController)\\w+");
        while (!shown.match(output).hasMatch() && app.state() == QProcess::Running &&
               app.waitForReadyRead(120000))
            output += QString::fromUtf8(app.readAll());
        ASSERT_EQ(app.state(), QProcess::Running) << output.toStdString();
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(120000));
        output += QString::fromUtf8(app.readAll());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
        EXPECT_EQ(output.indexOf("AddressSanitizer"), -1) << output.toStdString();
    }
    display.terminate();
    display.waitForFinished(10000);
}
#endif
