#include "tests/journey/JourneyDriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// The desktop's programs as lumo finds them on its PATH: xdg-mime says a mail program handles
// mailto: links, and xdg-open writes down every address it is asked to open instead of opening it.
class FakeDesktop {
  public:
    FakeDesktop() {
        const QString bin = dir_.filePath("bin");
        QDir().mkpath(bin);
        write(bin + "/xdg-mime", "#!/bin/sh\necho mail-program.desktop\n");
        write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir_.filePath("opened") + "'\n");
        binFolder_ = bin;
    }
    [[nodiscard]] QString binFolder() const { return binFolder_; }
    // Every address handed to xdg-open so far, in order.
    [[nodiscard]] QStringList opened() const {
        QFile file(dir_.filePath("opened"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

  private:
    static void write(const QString& path, const QString& text) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QTemporaryDir dir_;
    QString binFolder_;
};

// Polls `condition` until it holds; lumo's console is read meanwhile (through the driver), so it
// never waits on a full pipe.
bool eventually(journey::Lumo& app, const std::function<bool()>& condition, int timeoutMs = 15000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        (void)app.output();
        QThread::msleep(25);
    }
    return true;
}

// The address handed to xdg-open that starts with `prefix`, once it has been.
std::optional<QString> openedAddress(journey::Lumo& app, const FakeDesktop& desktop, const QString& prefix) {
    std::optional<QString> found;
    eventually(app, [&] {
        for (const auto& address : desktop.opened())
            if (address.startsWith(prefix)) found = address;
        return found.has_value();
    });
    return found;
}

constexpr const char* privacyAddress = "https://privacy.lumo.test/policy";

} // namespace

// From a tab's gear to Settings; the privacy policy goes to the desktop's opener at the configured
// address; Contact opens the form, where "Bugs" and a comment become a mailto: for the mail program;
// the form closes, and Back returns to the tab.
TEST(SettingsJourney, FromATabsGearThroughPrivacyAndAFeedbackMailBackToTheTab) {
    FakeDesktop desktop;
    QTemporaryDir folder;
    const QString data = folder.filePath("data");
    QDir().mkpath(data);
    {
        QFile configuration(data + "/configuration.json");
        ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
        configuration.write(QString(R"({"privacyPolicyURL": "%1"})").arg(privacyAddress).toUtf8());
    }
    // lumo takes the environment as it starts; the test's own PATH is put back after.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", desktop.binFolder().toUtf8() + ":" + path);
    journey::Lumo app(journey::Lumo::Options{data, {390, 844}, {}});
    qputenv("PATH", path);

    ASSERT_TRUE(app.passOnboarding()) << app.lastError().toStdString();
    ASSERT_TRUE(app.waitForScreen("HeadshotViewController")) << app.lastError().toStdString();

    // The tab's gear.
    app.mark();
    ASSERT_TRUE(app.tap("settingsButton")) << app.lastError().toStdString();
    ASSERT_TRUE(app.waitForScreen("SettingsViewController")) << app.lastError().toStdString();
    EXPECT_EQ(app.text("titleLabel"), "Settings");
    EXPECT_EQ(app.text("settingsTableView/3/title"), "Privacy Policy");

    // Privacy: the configured address, through the desktop's opener.
    ASSERT_TRUE(app.tap("settingsTableView/3")) << app.lastError().toStdString();
    EXPECT_TRUE(app.waitForLine(QString("Opening ") + privacyAddress)) << app.lastError().toStdString();
    EXPECT_EQ(openedAddress(app, desktop, "https://"), QString(privacyAddress));

    // Contact: the form; "Bugs", a comment, Submit.
    ASSERT_TRUE(app.tap("settingsTableView/2")) << app.lastError().toStdString();
    ASSERT_TRUE(app.waitForScreen("MorrowFeedbackViewController")) << app.lastError().toStdString();
    ASSERT_EQ(app.text("tblList/1/lblTitle"), "Bugs");
    ASSERT_TRUE(app.tap("tblList/1")) << app.lastError().toStdString();
    const QString comment = "The colours came out wrong";
    ASSERT_TRUE(app.type("tblList/1.0/commentTextView", comment)) << app.lastError().toStdString();
    // Submit takes the active look once there is a comment.
    ASSERT_TRUE(app.waitUntil("btnSubmit", [](const QJsonObject& button) {
        return button.value("props").toObject().value("titleColor") == "#FF000000";
    })) << app.lastError().toStdString();
    app.mark();
    ASSERT_TRUE(app.tap("btnSubmit")) << app.lastError().toStdString();

    auto mail = openedAddress(app, desktop, "mailto:");
    ASSERT_TRUE(mail) << "no mailto: reached the mail program; opened: "
                      << desktop.opened().join(", ").toStdString();
    const QUrl address(*mail);
    EXPECT_EQ(address.path(), "support@lumo.app");
    QUrlQuery query(address);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Lumo  Feedback");
    // Line breaks travel as CRLF in a mailto: body.
    QString body = query.queryItemValue("body", QUrl::FullyDecoded).replace("\r\n", "\n");
    EXPECT_TRUE(body.startsWith("Issue: Bugs\nFeedback: " + comment + "\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("\nAppVersion: ")) << body.toStdString();

    // The form goes by itself once the mail program has the draft; Back returns to the tab.
    ASSERT_TRUE(app.waitForScreen("SettingsViewController")) << app.lastError().toStdString();
    app.mark();
    ASSERT_TRUE(app.tap("backButton")) << app.lastError().toStdString();
    ASSERT_TRUE(app.waitForScreen("HeadshotViewController")) << app.lastError().toStdString();
    EXPECT_TRUE(app.waitUntil("tabBar/3", [](const QJsonObject& tab) {
        return tab.value("selected").toBool();
    })) << app.lastError().toStdString();
}
