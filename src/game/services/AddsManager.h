#pragma once
// The game's one ad and analytics service: asks for consent once, opens the next scene, keeps a
// banner and an interstitial loading, and runs the named placements over the three networks in
// each placement's own order. Callers reach it through Instance() (or the ad service role) and
// skip their call when there is none.
#include <cstdint>
#include <string>

#include "game/mission/Roles.h"
#include "platform/ads.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs {

class AddsManager : public Component, public AdServiceRole, public AdMenuRole {
public:
    std::string BannerID;
    std::string InterstitialID;
    std::string RewardedVideoID;
    std::string VidoraID;
    Ref<GameObject> adsConcentPopup;
    std::string nextSceneName = "LoadNextScene";
    std::string PrivacyPolicyLink;
    std::string moreGamesLink;
    std::string facebookLink;
    ads::mobile::AdId bannerView = 0;    // 0: none
    ads::mobile::AdId interstitial = 0;  // 0: none
    uint64_t rewardBasedVideo = 0;       // our subscription to the shared reward-based video; 0: none
    bool showingAdd = false;

    static inline Ref<AddsManager> instance;
    static inline std::string _rewardType;
    static inline int _reward = 0;

    /// The mobile network's application id for this game.
    static constexpr const char* kMobileAppId = "gigastomp-mobile-app-5521907346";

    /// The cached manager while it exists; otherwise the first active one in the loaded scenes,
    /// cached (nullptr when there is none).
    static AddsManager* Instance();

    void awake() override;
    void start() override;
    void on_destroy() override;

    void AcceptConsent();
    void RejectConsent();
    void LoadNextScene();

    void RequestBanner();
    void RequestInterstitial();
    void RequestRewardBasedVideo();
    ads::mobile::AdRequest CreateAdRequest();
    void HideBanner();

    void ShowAdds() override;
    void LoadingGame();
    void Exit() override;
    void MoreGames();
    void Pause();
    void GameOver();
    void GameComplete();

    void ShowOrrvaneInterstitial();
    void ShowVidoraVideoSkipable();
    void ShowQuilletInterstitial();
    void ShowOrvaneRewardBasedVideo();

    bool ShowRewardedAd(const std::string& rewardType, int reward) override;
    /// The link settings, as the menu reads them.
    std::string privacy_policy_link() const override { return PrivacyPolicyLink; }
    std::string more_games_link() const override { return moreGamesLink; }
    std::string facebook_link() const override { return facebookLink; }
    /// The video network's result: 0 failed, 1 skipped, 2 finished; any other value does nothing.
    void HandleShowResult(int result);
    void LogEvent(const std::string& Information) override;

    void HandleAdLoaded();
    void HandleAdFailedToLoad(const std::string& message);
    void HandleAdOpened();
    void HandleAdClosed();
    void HandleAdLeftApplication();
    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const std::string& message);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    void HandleInterstitialLeftApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoRewarded(double amount, const std::string& type);
    void HandleRewardBasedVideoLeftApplication();

    static void reflect(TypeBuilder<AddsManager>& t);

    enum class Network { Video, Mobile, Interstitial };

private:
    void consent_answered(int value);
    bool try_network(Network n);
    void placement(std::initializer_list<Network> order, const char* miss_event);
    ads::mobile::AdEvents ad_events(void (AddsManager::*loaded)(), void (AddsManager::*failed)(const std::string&),
                                    void (AddsManager::*opened)(), void (AddsManager::*closed)(),
                                    void (AddsManager::*left)());
};

}  // namespace gs
