// The embedded server lives and dies with the app, and a data folder has one app and one server.
#include "../server/RawHttp.h"
#include "AppProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/prctl.h>
#include <thread>

using namespace robustness;

namespace {

std::filesystem::path folderOf(const QTemporaryDir& dir) {
    return std::filesystem::path(dir.path().toStdString()) / "data";
}

// Waits for a condition with a time-out far beyond what it needs, so a busy machine cannot fail it.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST(EmbeddedServerLifetime, AKilledAppLeavesNoServerBehindAndTheNextStartRunsExactlyOne) {
    // Orphaned processes come to this test instead of init, so their end can be seen at once.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QTemporaryDir dir;
    const auto data = folderOf(dir);
    const auto serverData = data / "server";
    const QStringList arguments{"--data", QString::fromStdString(data.string())};

    AppProcess first(arguments);
    ASSERT_TRUE(first.waitFor({"Authentication success!"})) << first.output().toStdString();
    const pid_t server = lockOwner(serverData / "lumo-server.lock");
    ASSERT_GT(server, 0);
    ASSERT_EQ(serversOf(serverData), std::vector<pid_t>{server});

    first.killHard();
    const auto killed = std::chrono::steady_clock::now();
    // The leader shows as a zombie while the server's other threads still close their files, so
    // the server has ended once its lock is free too.
    EXPECT_TRUE(eventually([&] { return hasEnded(server) && lockIsFree(serverData / "lumo-server.lock"); }))
        << "the server of a killed app is still running after a minute";
    std::printf("the orphaned server ended %lld ms after the app\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - killed)
                                           .count()));
    EXPECT_TRUE(serversOf(serverData).empty());
    EXPECT_TRUE(lockIsFree(serverData / "lumo-server.lock"));

    AppProcess second(arguments);
    ASSERT_TRUE(second.waitFor({"Authentication success!"})) << second.output().toStdString();
    EXPECT_EQ(serversOf(serverData).size(), 1u);

    // A double launch on the same folder wakes the first window and starts nothing.
    AppProcess third(arguments);
    ASSERT_TRUE(third.waitForExit());
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(third.output().contains("Lumo is already open on")) << third.output().toStdString();
    EXPECT_TRUE(second.waitFor({"window brought forward"}, 10000)) << second.output().toStdString();
    EXPECT_EQ(serversOf(serverData).size(), 1u);

    // A clean quit stops the server gracefully.
    const pid_t secondServer = lockOwner(serverData / "lumo-server.lock");
    second.quit();
    EXPECT_TRUE(eventually([&] { return hasEnded(secondServer); }));
    EXPECT_TRUE(serversOf(serverData).empty());
}

TEST(EmbeddedServerLifetime, WhenTheServerCannotStartTheWindowSaysWhy) {
    QTemporaryDir dir;
    const auto data = folderOf(dir);
    std::filesystem::create_directories(data);
    // A file where the server's folder belongs: nothing can be stored there.
    std::ofstream(data / "server") << "not a folder";
    const QString shot = dir.filePath("window.png");
    AppProcess app(
        {"--data", QString::fromStdString(data.string()), "--screenshot", shot, "--screenshot-after", "4"});
    ASSERT_TRUE(app.waitForExit()) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("Lumo could not start: lumo-server could not start:"))
        << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("Showing AlertController")) << "the reason is shown in the window";
    EXPECT_TRUE(QFile::exists(shot));
}

// A ready message that reached the server while the app was closed shows through the desktop
// notification port at the next start, and not at the one after.
TEST(ReadyMessages, AMessageThatCameWhileTheAppWasClosedIsShownOnceAtTheNextStart) {
    QTemporaryDir dir;
    const auto data = folderOf(dir);
    const QStringList arguments{"--data", QString::fromStdString(data.string())};
    {
        AppProcess first(arguments);
        ASSERT_TRUE(first.waitFor({"Authentication success!"})) << first.output().toStdString();
        first.quit();
    }
    QFile session(QString::fromStdString((data / "session.json").string()));
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    auto saved = nlohmann::json::parse(session.readAll().toStdString());
    const std::string uid = saved["uid"], token = saved["token"];
    {
        // The app is closed: the server alone receives the message.
        QProcess server;
        server.start(LUMO_SERVER_PATH,
                     {"--data", QString::fromStdString((data / "server").string()), "--port", "0"});
        ASSERT_TRUE(server.waitForReadyRead(30000));
        auto line = QString::fromUtf8(server.readLine()).trimmed();
        auto port = static_cast<unsigned short>(line.section(':', -1).toInt());
        ASSERT_GT(port, 0) << line.toStdString();
        auto put = servertest::request(
            port, "PUT", "/v1/documents/userMessages/" + uid + "/messages/m1", token,
            R"({"fields":{"title":"Your photos are ready","body":"Your AI photo pack is ready to view.","sentAt":"2026-12-14 10:00:00 +0000"}})");
        ASSERT_EQ(put.status, 200) << put.body;
        server.terminate();
        server.waitForFinished(10000);
    }
    AppProcess second(arguments);
    EXPECT_TRUE(second.waitFor({"Notification: Your photos are ready"})) << second.output().toStdString();
    // Shown, then gone from the inbox.
    ASSERT_TRUE(second.waitFor({"state:"}));
    second.quit();
    AppProcess third(arguments);
    ASSERT_TRUE(third.waitFor({"Authentication success!", "state:"})) << third.output().toStdString();
    third.quit();
    EXPECT_FALSE(third.output().contains("Notification:")) << third.output().toStdString();
}
