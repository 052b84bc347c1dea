#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Window.h"
#include "Shell/ApplicationId.h"
#include "Shell/BackendReachability.h"
#include "Shell/DesktopMailComposer.h"
#include "Shell/DesktopMediaPlayer.h"
#include "Shell/DesktopNotifications.h"
#include "Shell/DesktopShareSheet.h"
#include "Shell/DesktopURLOpener.h"
#include "Shell/QtMainQueue.h"
#include "Shell/QtServices.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>

#include <array>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One application for the whole run, as in the program.
QGuiApplication& application() {
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // must be static and not locals of the call.
    static int argc = 1;
    static char name[] = "shell_services_tests";
    static char* argv[] = {name, nullptr};
    // The media backend is chosen before the application object exists. The object is never
    // deleted, so later tests can use it whatever ran before them.
    static QGuiApplication* app = [] {
        shell::chooseMediaBackend();
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// Turns the event loop in slices of up to 20 ms until the condition holds or the time is up. The
// condition is evaluated once more at the end, so a result that arrives in the last slice still
// counts. Callbacks run inside this call, on the test's own thread.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Stands in for the desktop's programs: records what would have been opened.
class OpenedURLs : public QObject {
    Q_OBJECT
  public:
    // Qt finds the handler by the name "open" at run time, so it has to stay a slot with a QUrl
    // parameter; renaming it would still compile.
    OpenedURLs() {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Qt keeps the handlers until they are unset, and without this it would go on calling a
    // destroyed object.
    ~OpenedURLs() override {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls.push_back(url); }

  private:
    static constexpr std::array schemes = {"file", "https", "http", "mailto"};
};

class DesktopServices : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first, as the clipboard used below exists only with a QGuiApplication.
        application();
        root = fs::temp_directory_path() / ("lumo-shell-services-" + kit::uuidString());
        fs::create_directories(root);
        kit::Paths::setDataDirectory(root / "data");
        kit::UserDefaults::resetStandard();
        // Work for the main queue now goes through the Qt event loop, so it runs when a test
        // processes events and not at once.
        kit::MainQueue::setMain(std::make_shared<shell::QtMainQueue>());
        window = std::make_shared<kit::Window>();
        window->setRootViewController(std::make_shared<kit::ViewController>("Root"));
        // shownNote() looks at this window, so it must be the key window before a service presents
        // anything.
        kit::Window::setKey(window);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The key window is global state; clearing it keeps the next test from meeting this one.
        kit::Window::setKey(nullptr);
        window.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Null when the top controller is no alert, as when only "Root" is there, so the tests use it
    // both to find a note and to show that there is none.
    std::shared_ptr<kit::AlertController> shownNote() const {
        return std::dynamic_pointer_cast<kit::AlertController>(window->topViewController());
    }

    fs::path root;
    std::shared_ptr<kit::Window> window;
};

} // namespace

TEST_F(DesktopServices, SharedFilesGoToTheClipboardAsFileURLsAndTheNoteOffersTheirFolder) {
    // The space and the umlauts have to be percent-encoded in the file URL and come back unchanged
    // as a local path.
    const fs::path video = root / "data" / "Documents" / "user Videos" / "Grüße.mp4";
    fs::create_directories(video.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is shared.
    std::ofstream(video) << "video";
    shell::DesktopShareSheet sheet;
    std::optional<bool> completed;
    sheet.share({{kit::ShareItem::Kind::file, kit::URLCoding::fileURL(video)}},
                kit::ShareOptions{"Video", {}}, [&](bool done) { completed = done; });

    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->urls().size(), 1);
    EXPECT_EQ(copied->urls().front().toLocalFile().toStdString(), video.string());
    // The text form is the encoded URL, whereas toLocalFile() above gives the decoded path.
    EXPECT_EQ(copied->text().toStdString(), kit::URLCoding::fileURL(video));
    // GNOME's file manager reads this format: the operation on the first line, then one URL per
    // line. Without it a paste there may not be taken as a file copy.
    EXPECT_TRUE(copied->data("x-special/gnome-copied-files").startsWith("copy\nfile:///"));

    auto note = shownNote();
    ASSERT_TRUE(note) << "the note that says what happened is shown";
    EXPECT_EQ(note->alertTitle(), shell::DesktopShareSheet::noteTitle);
    EXPECT_NE(note->message().find("Grüße.mp4"), std::string::npos);
    EXPECT_FALSE(completed) << "sharing ends when the note is closed";

    // Installed only now, so the one URL recorded comes from the button and not from the sharing
    // itself.
    OpenedURLs desktop;
    ASSERT_TRUE(note->tapActionTitled(shell::DesktopShareSheet::showInFolderTitle));
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls.front().toLocalFile().toStdString(), video.parent_path().string());
    // The completion may arrive through the event loop after the tap, hence the wait. Opening the
    // folder still counts as a completed share.
    EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }));
    EXPECT_EQ(completed, true);
}

TEST_F(DesktopServices, SharedTextsAndLinksGoToTheClipboardAsText) {
    shell::DesktopShareSheet sheet;
    std::optional<bool> completed;
    sheet.share(
        {{kit::ShareItem::Kind::text, "Try Lumo"}, {kit::ShareItem::Kind::url, "https://lumo.example/app"}},
        [&](bool done) { completed = done; });
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    // The items are joined in the order given, one per line.
    EXPECT_EQ(copied->text(), "Try Lumo\nhttps://lumo.example/app");
    // A web link must not be offered as a URL list, or a program could paste it as a file instead
    // of text.
    EXPECT_FALSE(copied->hasUrls());

    auto note = shownNote();
    ASSERT_TRUE(note);
    ASSERT_EQ(note->actions().size(), 1u) << "no folder to show for a text";
    note->tapAction(0);
    EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }));
    EXPECT_EQ(completed, true);
}

TEST_F(DesktopServices, SharingAFileThatIsNotThereCopiesNothingAndSaysSo) {
    // Puts something on the clipboard that a failed share could destroy.
    QGuiApplication::clipboard()->setText("kept");
    shell::DesktopShareSheet sheet;
    std::optional<bool> completed;
    sheet.share({{kit::ShareItem::Kind::file, (root / "gone.jpg").string()}},
                [&](bool done) { completed = done; });
    EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }));
    // Failure is reported through the completion alone: false, with no note to close first.
    EXPECT_EQ(completed, false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_FALSE(shownNote());
}

TEST_F(DesktopServices, TheURLOpenerOpensWebMailAndFileAddressesAndSaysThereIsNoSettingsPage) {
    shell::DesktopURLOpener opener;
    struct Case {
        const char* url;
        bool opens;
    };
    // Besides the four schemes that open, the table holds the settings address the desktop cannot
    // serve, a script, a web address without a host and a text that is no address.
    constexpr std::array cases = {
        Case{"https://lumo.example/terms", true},
        Case{"http://lumo.example", true},
        Case{"mailto:help@lumo.example", true},
        Case{"file:///tmp", true},
        Case{kit::URLOpener::settingsURL, false},
        Case{"javascript:alert(1)", false},
        Case{"https://", false},
        Case{"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opener.canOpen(c.url), c.opens) << c.url;

    kit::LogCapture log;
    std::optional<bool> opened;
    opener.open(kit::URLOpener::settingsURL, [&](bool done) { opened = done; });
    EXPECT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened, false);
    EXPECT_TRUE(log.contains("Lumo's settings page: the desktop has none"));

    OpenedURLs desktop;
    // Without this reset, the wait below would end at once on the value left by the previous call.
    opened.reset();
    opener.open("javascript:alert(1)", [&](bool done) { opened = done; });
    EXPECT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened, false);
    EXPECT_TRUE(desktop.urls.empty());

    opened.reset();
    opener.open("https://lumo.example/terms?lang=en", [&](bool done) { opened = done; });
    EXPECT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened, true);
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls.front(), QUrl("https://lumo.example/terms?lang=en"));

    // A mail draft reaches the desktop whole; the log names only its recipient, not the ids in its body.
    opened.reset();
    // The body decodes to "UserId: u-42". The desktop has to receive it, while the log line must
    // stop before the query.
    opener.open("mailto:help@lumo.example?subject=Hi&body=UserId%3A%20u-42",
                [&](bool done) { opened = done; });
    EXPECT_TRUE(waitUntil([&] { return opened.has_value(); }));
    // The second entry: the web address opened before is still the first.
    ASSERT_EQ(desktop.urls.size(), 2u);
    EXPECT_EQ(desktop.urls.back().query(QUrl::FullyDecoded), "subject=Hi&body=UserId: u-42");
    EXPECT_TRUE(log.contains("Opening mailto:help@lumo.example"));
    EXPECT_FALSE(log.contains("u-42"));
}

TEST_F(DesktopServices, MailDraftsOpenAsEncodedMailtoAddressesThroughTheURLOpener) {
    auto opener = std::make_shared<kit::testing::FakeURLOpener>();
    shell::DesktopMailComposer mail(opener);
    std::optional<kit::MailComposeResult> result;
    mail.compose({{"support@lumo.example"}, "Lumo Feedback", "Feedback:\nIt froze — twice\n", false},
                 [&](kit::MailComposeResult r) { result = r; });
    ASSERT_EQ(opener->opened.size(), 1u);
    // Spaces become %20, because mail programs do not read "+" as a space. Each newline becomes
    // %0D%0A, the line break a mailto address requires, and the dash becomes its three UTF-8
    // bytes.
    EXPECT_EQ(opener->opened.front(), "mailto:support@lumo.example?subject=Lumo%20Feedback"
                                      "&body=Feedback%3A%0D%0AIt%20froze%20%E2%80%94%20twice%0D%0A");
    EXPECT_EQ(result, kit::MailComposeResult::saved) << "handed to the mail program, not known to be sent";

    opener->canOpenAnswer = false;
    mail.compose({{"support@lumo.example"}, "s", "b", false}, [&](kit::MailComposeResult r) { result = r; });
    // The previous answer was `saved`, so this also shows that the callback ran a second time.
    EXPECT_EQ(result, kit::MailComposeResult::failed);
}

TEST_F(DesktopServices, NotificationPermissionIsGrantedOnceAskedAndRemembered) {
    using Status = kit::NotificationAuthorizationStatus;
    // A connection name that was never opened gives a disconnected QDBusConnection, so the test
    // needs no bus and shows nothing on the real desktop.
    shell::DesktopNotifications notifications{QDBusConnection(QStringLiteral("not connected"))};
    std::optional<Status> status;
    notifications.getStatus([&](Status s) { status = s; });
    // Read without a wait: these callbacks are expected to run before the call returns.
    EXPECT_EQ(status, Status::notDetermined);
    std::optional<bool> granted;
    notifications.requestAuthorization([&](bool g) { granted = g; });
    EXPECT_EQ(granted, true);

    kit::UserDefaults::resetStandard(); // as after a restart
    // A new object after the reset can know the answer only from the stored defaults, not from
    // memory.
    shell::DesktopNotifications later{QDBusConnection(QStringLiteral("not connected"))};
    later.getStatus([&](Status s) { status = s; });
    EXPECT_EQ(status, Status::authorized);

    // Writes a refusal directly into the setting. Asking again must respect it: the request
    // answers false and the status stays denied instead of turning into granted.
    kit::UserDefaults::standard().setObject(kit::DefaultsValue(std::string("denied")),
                                            shell::DesktopNotifications::authorizationSetting);
    later.requestAuthorization([&](bool g) { granted = g; });
    EXPECT_EQ(granted, false);
    later.getStatus([&](Status s) { status = s; });
    EXPECT_EQ(status, Status::denied);
}

TEST_F(DesktopServices, WithoutASessionBusANotificationIsWrittenToTheLog) {
    shell::DesktopNotifications notifications{QDBusConnection(QStringLiteral("not connected"))};
    kit::LogCapture log;
    notifications.show("Your video is ready", "Open My Arts to watch it");
    EXPECT_TRUE(log.contains("Notification: Your video is ready — Open My Arts to watch it"));
}

namespace {

// The desktop's notification service, as far as Notify goes.
class FakeNotificationService : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt the call was not handled, so the caller gets a D-Bus error
        // instead of waiting for a reply.
        if (message.member() != "Notify") return false;
        calls.push_back(message.arguments());
        // The reply carries the notification's id. The call is stored first, so the ids start at
        // 1; 0 is not a valid id in this protocol.
        connection.send(message.createReply(QVariant::fromValue(uint(calls.size()))));
        return true;
    }
    std::vector<QList<QVariant>> calls;
};

} // namespace

TEST_F(DesktopServices, NotificationsReachTheDesktopNotificationService) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    // A private bus keeps the test away from the user's session. --nofork keeps the daemon as the
    // child process that terminate() ends below, and the address printed on standard output is
    // what both sides connect to.
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    QDBusConnection serviceSide = QDBusConnection::connectToBus(address, "notification-service");
    ASSERT_TRUE(serviceSide.isConnected());
    FakeNotificationService service;
    // The object is registered before the service name, so a caller that sees the name also finds
    // the object behind it.
    ASSERT_TRUE(serviceSide.registerVirtualObject("/org/freedesktop/Notifications", &service));
    ASSERT_TRUE(serviceSide.registerService("org.freedesktop.Notifications"));

    {
        // The block ends the app's connection handle and the notifications object before the named
        // connection is closed below.
        QDBusConnection appSide = QDBusConnection::connectToBus(address, "lumo");
        shell::DesktopNotifications notifications(appSide);
        kit::LogCapture log;
        notifications.show("Your photos are ready", "Take a look");
        ASSERT_TRUE(waitUntil([&] { return !service.calls.empty(); }));
        const auto& call = service.calls.front();
        // The positions are those of the Notify call: 0 the application name, 2 the icon, 3 the
        // summary, 4 the body and 6 the hints.
        ASSERT_EQ(call.size(), 8);
        EXPECT_EQ(call[0].toString(), "Lumo");
        EXPECT_EQ(call[3].toString(), "Your photos are ready");
        EXPECT_EQ(call[4].toString(), "Take a look");
        // The icon and the desktop entry are the app's id, the name its desktop entry is installed under.
        EXPECT_EQ(call[2].toString(), QString::fromLatin1(shell::applicationId));
        // The nested map arrives still packed as a QDBusArgument, so it has to be unpacked by
        // qdbus_cast before its values can be read.
        const auto hints = qdbus_cast<QVariantMap>(call[6].value<QDBusArgument>());
        EXPECT_EQ(hints.value("desktop-entry").toString(), QString::fromLatin1(shell::applicationId));
        // Gives a reply or error that has already arrived a chance to be handled before the log is
        // checked for the fallback line.
        QCoreApplication::processEvents();
        EXPECT_FALSE(log.contains("Notification: ")) << "shown, so not written to the log instead";
    }
    QDBusConnection::disconnectFromBus("lumo");
    serviceSide.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus("notification-service");
    bus.terminate();
    bus.waitForFinished(5000);
}

TEST_F(DesktopServices, VideosPlayLoopingAndSilentAndAMissingFileStopsPlaying) {
    const auto generating = kit::Bundle::main().pathForResource("generating", "mp4");
    ASSERT_TRUE(generating);
    shell::DesktopMediaPlayer player;
    player.load(generating->string(), true);
    EXPECT_EQ(player.source(), generating->string());
    EXPECT_EQ(player.player()->loops(), QMediaPlayer::Infinite);
    // QMediaPlayer is silent without an audio output, so no volume or mute setting has to be
    // right.
    EXPECT_EQ(player.player()->audioOutput(), nullptr) << "no sound at all";
    EXPECT_EQ(player.player()->source(), QUrl::fromLocalFile(QString::fromStdString(generating->string())));
    EXPECT_FALSE(player.isPlaying());
    player.play();
    // Checked with no event processing in between: the state must follow play() and pause() at
    // once, even while the file is still loading.
    EXPECT_TRUE(player.isPlaying());
    player.pause();
    EXPECT_FALSE(player.isPlaying());

    shell::DesktopMediaPlayer broken;
    broken.load((root / "missing.mp4").string(), true);
    broken.play();
    // A missing file is noticed only after loading has been tried, so the player stops by itself
    // some time after play().
    EXPECT_TRUE(waitUntil([&] { return !broken.isPlaying(); }));
}

TEST_F(DesktopServices, ABackendOnThisMachineIsReachableWithoutANetworkOrAnAnswer) {
    struct Case {
        const char* address;
        bool local;
    };
    for (auto c : {Case{"", true}, Case{"http://127.0.0.1:8080", true}, Case{"http://127.9.0.1", true},
                   Case{"http://localhost:1", true}, Case{"http://[::1]:9000", true},
                   Case{"http://example.com:8080", false}, Case{"http://10.0.0.7:8080", false},
                   Case{"https://[2001:db8::1]", false}})
        EXPECT_EQ(shell::BackendReachability::isOnThisMachine(QUrl(c.address)), c.local) << c.address;

    // Nothing listens on port 1, yet a loopback backend never makes the app say "No Internet".
    auto services =
        shell::makeDesktopServices(std::make_shared<shell::BackendReachability>(QUrl("http://127.0.0.1:1")));
    EXPECT_EQ(services.reachabilityFlags->flagsForZeroAddress(), kit::ReachabilityFlag::reachable);
    auto monitor = services.makeReachabilityMonitor();
    EXPECT_TRUE(monitor->startNotifier());
    EXPECT_EQ(monitor->connection(), kit::Connection::wifi);
}

TEST_F(DesktopServices, ARemoteBackendIsReachableWhileItAnswersAndEachChangeIsPosted) {
    QTcpServer backend;
    ASSERT_TRUE(backend.listen(QHostAddress::LocalHost));
    // Kept because the same port is needed again after close(), when the server comes back at the
    // address being watched.
    const quint16 port = backend.serverPort();
    const QUrl address("http://127.0.0.1:" + QString::number(port));
    // The address is a loopback one, which would count as reachable without being asked; `remote`
    // forces the real check.
    auto services = shell::makeDesktopServices(
        std::make_shared<shell::BackendReachability>(address, shell::BackendReachability::Where::remote));
    // The test accepts no connection and turns no event loop here. The system completes
    // connections to a listening socket by itself, and that has to be enough of an answer.
    EXPECT_EQ(services.reachabilityFlags->flagsForZeroAddress(), kit::ReachabilityFlag::reachable);
    backend.close();
    EXPECT_EQ(services.reachabilityFlags->flagsForZeroAddress(), 0u);

    auto monitor = services.makeReachabilityMonitor();
    int posted = 0;
    auto observing = kit::NotificationCenter::defaultCenter().observe(
        kit::ReachabilityMonitor::reachabilityChangedNotification,
        [&](const kit::Notification&) { ++posted; });
    ASSERT_TRUE(monitor->startNotifier());
    // The backend is down when the monitor starts, so the first change it can post is the return
    // of the server.
    EXPECT_EQ(monitor->connection(), kit::Connection::unavailable);
    ASSERT_TRUE(backend.listen(QHostAddress::LocalHost, port));
    // The monitor notices a change in its own time, hence the long limit. The count has to be
    // exactly 1 here and 2 after the next close: starting must not post, and neither may a check
    // that finds nothing new.
    EXPECT_TRUE(waitUntil([&] { return posted == 1; }, 60000));
    EXPECT_EQ(monitor->connection(), kit::Connection::wifi);
    backend.close();
    EXPECT_TRUE(waitUntil([&] { return posted == 2; }, 60000));
    EXPECT_EQ(monitor->connection(), kit::Connection::unavailable);
    monitor->stopNotifier();
}

#include "DesktopServicesTest.moc"
