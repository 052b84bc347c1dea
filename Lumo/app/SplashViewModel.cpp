#include "Lumo/app/SplashViewModel.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/app/InternetReachability.h"
#include "Lumo/app/RemoteConfig.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/FaceModelDocuments.h"
#include "Lumo/backend/InstallAttribution.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

SplashViewModel::SplashViewModel(std::shared_ptr<AuthenticationServiceProtocol> authService)
    : authService(std::move(authService)) {}

SplashViewModel::~SplashViewModel() {
    removeSnapshot();
}

void SplashViewModel::removeSnapshot() {
    if (snapshot) snapshot->remove();
    snapshot.reset();
}

void SplashViewModel::setState(RealisticAIState state) {
    state_ = std::move(state);
    kit::log("state:" + state_.description());
}

void SplashViewModel::start() {
    // A launch that already routed, or is already signing in and reading, is not run twice: each
    // run would add its own route.
    if (routed_ || launchUnderway_) return;
    if (!InternetReachability::isConnectedToNetwork()) {
        kit::log("Internet Connection not Available!");
        // A watcher that is already running (this start came from it) keeps watching.
        if (!rechabilityObserver) {
            rechabilityObserver = std::make_unique<ReachabilityHandler>();
            rechabilityObserver->delegate = weak_from_this();
        }
        navigate(SplashRoute::make(SplashRoute::Kind::noInternet));
        return;
    }
    kit::log("Internet Connection Available!");
    launchUnderway_ = true;
    signIn();
    RemoteConfig::fetchRemoteConfig([](std::optional<cloud::Error>) {});
    VideoGenerator::shared().fetchVideos();
}

void SplashViewModel::signIn() {
    auto client = Backend::client();
    if (!client) {
        signInFailed();
        return;
    }
    if (auto user = client->currentUser()) {
        client->clearPersistence();
        InstallAttribution::shared().setCustomerUserID(user->uid);
        kit::log("Authentication success!");
        listenToModels();
        return;
    }
    if (!authService) {
        signInFailed();
        return;
    }
    std::weak_ptr<SplashViewModel> weak = weak_from_this();
    authService->signInAnonymously([weak](cloud::Result<bool> result) {
        auto self = weak.lock();
        if (!self) return;
        if (!result) {
            self->signInFailed();
            return;
        }
        kit::log("Authentication success!");
        self->listenToModels();
    });
}

void SplashViewModel::signInFailed() {
    kit::log("failure");
    // The next return of the network may try again.
    launchUnderway_ = false;
}

void SplashViewModel::listenToModels() {
    auto client = Backend::client();
    auto uid = Backend::currentUid();
    if (!client || !uid) return;
    // A second start (the network came back again) must not leave the first listener running.
    removeSnapshot();
    std::weak_ptr<SplashViewModel> weak = weak_from_this();
    snapshot = client->addCollectionListener(FaceModelDocuments::modelsCollection(*uid),
                                             [weak](cloud::Result<cloud::QuerySnapshot> result) {
                                                 if (auto self = weak.lock()) self->modelsChanged(result);
                                             });
}

void SplashViewModel::modelsChanged(const cloud::Result<cloud::QuerySnapshot>& result) {
    if (!result) {
        kit::log("Error when fetching models: " + result.error().description());
        return;
    }
    const auto& models = result.value();
    if (!models.empty()) {
        // The collection is read without an ordering: the first document is the user's model.
        currentModel = modelFromDocument(models.documents.front());
        auto& checker = PhotoChecker::shared();
        checker.resultedModelId = currentModel->modelId;
        checker.packSelectedModelId = currentModel->id;
        checker.packSelectedGender = currentModel->gender == "male" ? GenderTypes::male : GenderTypes::female;
    }
    if (currentModel) {
        removeSnapshot();
        listenToPacks();
    } else {
        setState(RealisticAIState::sessionFirst());
        scheduleRoute();
    }
}

void SplashViewModel::listenToPacks() {
    auto client = Backend::client();
    auto uid = Backend::currentUid();
    if (!client || !uid || !currentModel) return;
    kit::log("currentUserId: " + *uid);
    std::weak_ptr<SplashViewModel> weak = weak_from_this();
    snapshot = client->addQueryListener(FaceModelDocuments::packsByDate(*uid, currentModel->id),
                                        [weak](cloud::Result<cloud::QuerySnapshot> result) {
                                            if (auto self = weak.lock()) self->packsChanged(result);
                                        });
}

void SplashViewModel::packsChanged(const cloud::Result<cloud::QuerySnapshot>& result) {
    if (!result || !currentModel) return;
    const auto* pack = FaceModelDocuments::newestPack(result.value());
    if (!pack) return;
    std::string newestPackId = pack->id();
    auto& checker = PhotoChecker::shared();
    checker.resultedModelId = currentModel->id;
    checker.resultedPackId = newestPackId;
    newestPackFailed_ = FaceModelDocuments::isPackFailed(*pack);
    if (newestPackFailed_) kit::log("Newest pack failed: " + newestPackId);
    if (!FaceModelDocuments::isPackFinished(*pack)) {
        setState(RealisticAIState::styleTrainingOngoing());
        scheduleRoute();
        return;
    }
    auto& defaults = kit::UserDefaults::standard();
    // This launch already marked the pack as shown: a later change of its document keeps the
    // cards as the route rather than turning it into "Checked".
    if (packId == newestPackId && state_.kind == RealisticAIState::Kind::resultsReady) {
        scheduleRoute();
        return;
    }
    setState(RealisticAIState::checkPage());
    if (!defaults.boolForKey(newestPackId)) {
        // The result cards of a pack open by themselves once; later launches show "Checked".
        setState(RealisticAIState::resultsReady(currentModel->id, newestPackId));
        modelId = currentModel->id;
        packId = newestPackId;
        defaults.setBool(true, newestPackId);
    }
    scheduleRoute();
}

void SplashViewModel::scheduleRoute() {
    // Later decisions within the wait only change the state the pending route reads.
    if (routed_ || routePending_) return;
    routePending_ = true;
    std::weak_ptr<SplashViewModel> weak = weak_from_this();
    kit::MainQueue::main().asyncAfter(routeDelay, [weak] {
        if (auto self = weak.lock()) self->route();
    });
}

void SplashViewModel::route() {
    routePending_ = false;
    if (routed_) return;
    routed_ = true;
    // The launch is decided: nothing the listeners say later may open another screen.
    removeSnapshot();
    if (!kit::UserDefaults::standard().boolForKey(DefaultsKeys::isOnboardingCompleted)) {
        navigate(SplashRoute::make(SplashRoute::Kind::onboarding));
        return;
    }
    using Kind = RealisticAIState::Kind;
    switch (state_.kind) {
    case Kind::sessionFirst:
        navigate(SplashRoute::make(SplashRoute::Kind::headshot));
        break;
    case Kind::modelTrainingOngoing:
        navigate(SplashRoute::make(SplashRoute::Kind::modelTrainingOngoing));
        break;
    case Kind::styleTrainingOngoing:
        navigate(newestPackFailed_ ? SplashRoute::failedPack()
                                   : SplashRoute::make(SplashRoute::Kind::styleTrainingOngoing));
        break;
    case Kind::checkPage:
        navigate(SplashRoute::make(SplashRoute::Kind::checkPage));
        break;
    case Kind::resultsReady:
        navigate(SplashRoute::resultsReady(modelId.value_or(""), packId.value_or("")));
        break;
    }
}

void SplashViewModel::navigate(const SplashRoute& route) {
    // Once a screen has been opened the launch is over: a later return of the network must not
    // run it again and push a second screen over whatever the user is doing.
    if (route.kind != SplashRoute::Kind::noInternet) rechabilityObserver.reset();
    if (auto target = delegate.lock()) target->navigate(route);
}

} // namespace lumo
