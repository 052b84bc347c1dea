/*
 * Stands in for the phone services in a test: public fields hold both the answers the test sets
 * beforehand and the calls it inspects afterwards. Callbacks for links, sharing, notifications and
 * tracking run inside the call itself. The mail composer instead keeps its callback until the test
 * calls finish, and a reachability change is posted through the main queue, so observers hear of
 * it only when that queue runs. FakeServices::install makes one set and puts it in place; monitors
 * and players join its lists as the app asks for them.
 */
#pragma once

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/Services.h"

#include <utility>
#include <vector>

// Doubles for the phone services, for unit tests: they record what the app asked and let the
// test decide the answers.
namespace kit::testing {

class FakePasteboard : public Pasteboard {
  public:
    void setString(const std::string& text) override { value = text; }
    [[nodiscard]] std::optional<std::string> string() const override { return value; }
    // Holds no value until something is written, which differs from holding an empty text.
    std::optional<std::string> value;
};

class FakeURLOpener : public URLOpener {
  public:
    [[nodiscard]] bool canOpen(const std::string&) const override { return canOpenAnswer; }
    // The address is recorded even when canOpenAnswer is false; the same flag answers canOpen and
    // the completion, so the two agree unless the test changes it in between.
    void open(const std::string& url, std::function<void(bool)> completion) override {
        opened.push_back(url);
        if (completion) completion(canOpenAnswer);
    }
    bool canOpenAnswer = true;
    std::vector<std::string> opened;
};

class FakeMailComposer : public MailComposer {
  public:
    [[nodiscard]] bool canSendMail() const override { return canSend; }
    void compose(const MailDraft& draft, std::function<void(MailComposeResult)> finished) override {
        drafts.push_back(draft);
        // Only one callback is held: composing again before finish replaces the earlier callback,
        // which then never runs, although both drafts stay recorded.
        pending = std::move(finished);
    }
    // The user closes the mail sheet.
    void finish(MailComposeResult result) {
        // The field is emptied before the callback runs. A callback that composes another mail
        // therefore keeps its new pending callback, and a second finish with nothing pending does
        // nothing.
        if (auto done = std::exchange(pending, nullptr)) done(result);
    }
    bool canSend = true;
    std::vector<MailDraft> drafts;
    std::function<void(MailComposeResult)> pending;
};

class FakeShareSheet : public ShareSheet {
  public:
    using ShareSheet::share;
    void share(const std::vector<ShareItem>& items, const ShareOptions& options,
               std::function<void(bool)> completion) override {
        // Items and options are appended together, so the same index in both lists describes one
        // share.
        shared.push_back(items);
        sharedOptions.push_back(options);
        if (completion) completion(true);
    }
    std::vector<std::vector<ShareItem>> shared;
    std::vector<ShareOptions> sharedOptions;
};

class FakeReviewPrompt : public ReviewPrompt {
  public:
    void requestReview() override { ++requests; }
    int requests = 0;
};

class FakeNotificationAuthorization : public NotificationAuthorization {
  public:
    void getStatus(std::function<void(NotificationAuthorizationStatus)> answer) override { answer(status); }
    void requestAuthorization(std::function<void(bool)> answer) override {
        ++requestCount;
        // The status changes before the answer is given, so a getStatus made from inside the
        // callback already sees the outcome. It also overwrites any status the test set earlier:
        // with grant false, an authorized status becomes denied.
        if (grant)
            status = NotificationAuthorizationStatus::authorized;
        else
            status = NotificationAuthorizationStatus::denied;
        // The callback is called without a check, so it must not be empty: calling an empty
        // std::function throws.
        answer(grant);
    }
    void registerForRemoteNotifications() override { ++registrations; }
    void show(const std::string& title, const std::string& body) override { shown.emplace_back(title, body); }
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::notDetermined;
    bool grant = true;
    int requestCount = 0;
    int registrations = 0;
    std::vector<std::pair<std::string, std::string>> shown;
};

class FakeTrackingAuthorization : public TrackingAuthorization {
  public:
    // Reports whatever status the test set and leaves it unchanged, however often it is asked.
    void requestTracking(std::function<void(TrackingAuthorizationStatus)> answer) override {
        ++requests;
        answer(status);
    }
    TrackingAuthorizationStatus status = TrackingAuthorizationStatus::authorized;
    int requests = 0;
};

class FakeReachabilityFlags : public ReachabilityFlagsSource {
  public:
    [[nodiscard]] std::optional<std::uint32_t> flagsForZeroAddress() const override { return flags; }
    // Reachable with no other flag by default; a test clears the optional to act out a lookup that
    // gives no flags.
    std::optional<std::uint32_t> flags = ReachabilityFlag::reachable;
};

class FakeReachabilityMonitor : public ReachabilityMonitor {
  public:
    [[nodiscard]] Connection connection() const override { return current; }
    [[nodiscard]] bool allowsCellularConnection() const override { return allowsCellular; }
    bool startNotifier() override {
        // A failed start also clears started, even if an earlier start had succeeded.
        started = startSucceeds;
        return startSucceeds;
    }
    void stopNotifier() override { started = false; }
    // The network changes: the notification is posted on the main queue, carrying this monitor.
    void change(Connection connection) {
        // The new value is visible through connection() at once, while the notification waits for
        // the main queue. Two changes before the queue runs give two posts, and both find the
        // later connection. The post is made whether or not the notifier was started.
        current = connection;
        // The queued block owns the monitor, so it lives until the post is done. This needs a
        // monitor already held by a shared_ptr, as the factory in install makes it; one on the
        // stack would throw here.
        auto self = shared_from_this();
        MainQueue::main().async([self] {
            NotificationCenter::defaultCenter().post(reachabilityChangedNotification,
                                                     std::shared_ptr<ReachabilityMonitor>(self));
        });
    }
    Connection current = Connection::unavailable;
    bool allowsCellular = true;
    bool startSucceeds = true;
    bool started = false;
};

class FakeMediaPlayer : public MediaPlayer {
  public:
    // Loading leaves the playing flag as it was, so a player that was playing still reports so
    // with the new source.
    void load(const std::string& source, bool loops) override {
        loaded = source;
        looping = loops;
    }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    [[nodiscard]] bool isPlaying() const override { return playing; }
    [[nodiscard]] std::string source() const override { return loaded; }
    std::string loaded;
    bool looping = false;
    bool playing = false;
};

// One of each, installed as the current services.
struct FakeServices {
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeURLOpener> urlOpener = std::make_shared<FakeURLOpener>();
    std::shared_ptr<FakeMailComposer> mail = std::make_shared<FakeMailComposer>();
    std::shared_ptr<FakeShareSheet> share = std::make_shared<FakeShareSheet>();
    std::shared_ptr<FakeReviewPrompt> review = std::make_shared<FakeReviewPrompt>();
    std::shared_ptr<FakeNotificationAuthorization> notifications =
        std::make_shared<FakeNotificationAuthorization>();
    std::shared_ptr<FakeTrackingAuthorization> tracking = std::make_shared<FakeTrackingAuthorization>();
    std::shared_ptr<FakeReachabilityFlags> reachabilityFlags = std::make_shared<FakeReachabilityFlags>();
    // In order of creation. These are strong references, so a test can still drive a monitor after
    // the app has released it.
    std::vector<std::shared_ptr<FakeReachabilityMonitor>> monitors;
    // While true, the factory returns null and adds nothing to monitors.
    bool monitorCreationFails = false;
    std::vector<std::shared_ptr<FakeMediaPlayer>> players;

    static std::shared_ptr<FakeServices> install();
};

} // namespace kit::testing
