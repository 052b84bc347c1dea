#pragma once

#include "Cloud/ListenerRegistration.h"
#include "Cloud/QuerySnapshot.h"
#include "Cloud/Result.h"
#include "Lumo/app/ReachabilityHandler.h"
#include "Lumo/app/RealisticAIState.h"
#include "Lumo/app/SplashViewModelDelegate.h"
#include "Lumo/backend/AuthenticationServiceProtocol.h"
#include "Lumo/backend/Model.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The launch decision: checks connectivity, signs in, reads the user's face model and newest pack,
// works out `state` and, 3.0 seconds after the first decision, asks the launch screen once to open
// the screen that fits the latest state. Lives as long as the launch screen; main queue.
class SplashViewModel : public ReachabilityHandlerDelegate,
                        public std::enable_shared_from_this<SplashViewModel> {
  public:
    // Seconds between a state decision and the route.
    static constexpr double routeDelay = 3.0;

    explicit SplashViewModel(std::shared_ptr<AuthenticationServiceProtocol> authService);
    ~SplashViewModel() override;
    SplashViewModel(const SplashViewModel&) = delete;
    SplashViewModel& operator=(const SplashViewModel&) = delete;

    std::weak_ptr<SplashViewModelDelegate> delegate;
    std::shared_ptr<AuthenticationServiceProtocol> authService;
    // Made only when a start finds no connection; it starts again when the network returns.
    std::unique_ptr<ReachabilityHandler> rechabilityObserver;
    [[nodiscard]] const RealisticAIState& state() const { return state_; }
    std::optional<Model> currentModel;
    // The one document listener held now.
    std::optional<cloud::ListenerRegistration> snapshot;
    std::optional<std::string> modelId;
    std::optional<std::string> packId;

    // The launch procedure; called by the launch screen once and by the watcher on every return
    // of the network.
    void start();
    // Stops the listener held in `snapshot`, if any.
    void removeSnapshot();

    void networkBecameReachable() override { start(); }

  private:
    void setState(RealisticAIState state);
    void signIn();
    void signInFailed();
    void listenToModels();
    void modelsChanged(const cloud::Result<cloud::QuerySnapshot>& result);
    void listenToPacks();
    void packsChanged(const cloud::Result<cloud::QuerySnapshot>& result);
    void scheduleRoute();
    void route();
    void navigate(const SplashRoute& route);

    RealisticAIState state_;
    // The newest pack failed for good: the training route tells the progress screen.
    bool newestPackFailed_ = false;
    // A start found the network and its sign-in has not failed: later network notices add nothing.
    bool launchUnderway_ = false;
    // One route per launch, taken on the state when the first wait ends.
    bool routePending_ = false;
    bool routed_ = false;
};

} // namespace lumo
