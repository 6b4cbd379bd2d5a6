/*
 * Connects the game to three ad networks and to the player's consent answer. awake either shows
 * the consent popup or goes on to the next scene; start initialises the networks, subscribes the
 * reward handlers and requests the first banner and interstitial. Placements try the networks in
 * an order of their own and stop at the first one that shows an ad. A rewarded video is different:
 * its purpose is stored before the show and acted on when the outcome arrives.
 */
#include "game/services/AddsManager.h"

#include "game/mission/GameManager.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

namespace gs {

namespace {

// Used for both the readiness check and the show, so the two concern the same placement.
constexpr const char* kRewardedPlacement = "rewardedVideo";

// The mission reaches the ad service through its role and must not depend on this folder; the
// role asks here whenever no one has claimed it, so the real path is the lazy lookup.
[[maybe_unused]] const bool kResolverInstalled = [] {
    // Only the lookup is installed during static initialisation. The search itself runs when the
    // role is asked for, so it can find a manager created long after this point.
    roles::ad_service.set_resolver([]() -> AdServiceRole* { return AddsManager::Instance(); });
    return true;
}();

}  // namespace

// Searches the scene only while the cached handle reads as null, which includes the time after a
// cached manager was destroyed. When the search finds nothing the handle stays empty, so the
// result is null and the next call searches again.
AddsManager* AddsManager::Instance() {
    if (AddsManager* cached = instance.get()) return cached;
    instance = Ref<AddsManager>(scene::find_first<AddsManager>());
    return instance.get();
}

// The consent question counts as settled once the key exists, whatever its value: a stored refusal
// of 0 skips the popup just as a 1 does. Only a missing key shows the popup and leaves the scene
// change to the answer.
void AddsManager::awake() {
    // Written only when absent, so a value stored by an earlier run is kept.
    if (!prefs::has_key("IsFirstTime")) prefs::set_int("IsFirstTime", 1);
    bool known = prefs::has_key("isConsentYes");
    if (GameObject* popup = adsConcentPopup.get()) popup->set_active(!known);
    else if (!known) log::warning("AddsManager: no consent popup to show on ", game_object().path());
    if (known) LoadNextScene();
    // Logs whether the question still has to be asked, not the answer: a known consent prints
    // False here, and the next line prints the stored value.
    log::info("show consent value   ", !known ? "True" : "False");
    log::info("pref value   ", prefs::get_int("isConsentYes", 0));
    time::set_sleep_timeout(time::kNeverSleep);
    // Keeps the manager through the scene change, so its handlers and ad handles stay usable in
    // later scenes.
    scene::dont_destroy_on_load(&game_object());
}

// Initialises the networks before requesting anything from them. No rewarded video of the mobile
// network is loaded here; that takes a call to RequestRewardBasedVideo.
void AddsManager::start() {
    ads::mobile::initialize(kMobileAppId);
    ads::video::initialize(VidoraID, false);
    ads::interstitial::set_auto_cache(true);

    // Handlers hold a checked handle: a result that arrives after the manager is gone is dropped.
    Ref<AddsManager> self(this);
    // Turns a member function without arguments into a callback. The inner lambda copies the
    // handle and the member pointer, because it is called long after this function has returned.
    auto call = [self](void (AddsManager::*m)()) {
        return [self, m] {
            if (AddsManager* a = self.get()) (a->*m)();
        };
    };
    ads::mobile::RewardVideoEvents e;
    e.loaded = call(&AddsManager::HandleRewardBasedVideoLoaded);
    // Written out by hand, as is the reward callback below, because the helper above fits only
    // handlers without arguments.
    e.failed_to_load = [self](const std::string& m) {
        if (AddsManager* a = self.get()) a->HandleRewardBasedVideoFailedToLoad(m);
    };
    e.opening = call(&AddsManager::HandleRewardBasedVideoOpened);
    e.started = call(&AddsManager::HandleRewardBasedVideoStarted);
    e.rewarded = [self](double amount, const std::string& type) {
        if (AddsManager* a = self.get()) a->HandleRewardBasedVideoRewarded(amount, type);
    };
    e.closed = call(&AddsManager::HandleRewardBasedVideoClosed);
    e.left_application = call(&AddsManager::HandleRewardBasedVideoLeftApplication);
    // A non-zero value means a subscription is already held. Dropping it first keeps each event
    // from being handled twice if start runs again.
    if (rewardBasedVideo) ads::mobile::unsubscribe_reward_video(rewardBasedVideo);
    rewardBasedVideo = ads::mobile::subscribe_reward_video(std::move(e));

    RequestBanner();
    RequestInterstitial();
}

void AddsManager::on_destroy() {
    // The network outlives the manager: leave it no banner on screen and no handlers of ours.
    if (rewardBasedVideo) ads::mobile::unsubscribe_reward_video(rewardBasedVideo);
    // Zero stands for nothing held, the state that the checks before each release and unsubscribe
    // look for.
    rewardBasedVideo = 0;
    HideBanner();
    if (interstitial) ads::mobile::release(interstitial);
    interstitial = 0;
}

// ---- consent and the next scene --------------------------------------------------------------

void AddsManager::consent_answered(int value) {
    log::info("Here");
    // Stored before the scene changes, so the next launch finds the key and skips the popup. Ad
    // requests built from here on read the new answer, while those already sent keep the setting
    // they were built with.
    prefs::set_int("isConsentYes", value);
    game_object().set_active(true);
    LoadNextScene();
}

// The two answers differ only in the stored number: 1 allows personalised ads and 0 does not. Both
// count as answered and lead on to the next scene.
void AddsManager::AcceptConsent() { consent_answered(1); }
void AddsManager::RejectConsent() { consent_answered(0); }

// Reached from awake when the answer is already known, and from consent_answered otherwise.
void AddsManager::LoadNextScene() { scene::load(nextSceneName); }

// ---- mobile network ad objects ---------------------------------------------------------------

ads::mobile::AdEvents AddsManager::ad_events(void (AddsManager::*loaded)(),
                                             void (AddsManager::*failed)(const std::string&),
                                             void (AddsManager::*opened)(), void (AddsManager::*closed)(),
                                             void (AddsManager::*left)()) {
    // The callbacks share this checked handle, so an event that arrives after the manager is
    // destroyed does nothing.
    Ref<AddsManager> self(this);
    auto call = [self](void (AddsManager::*m)()) {
        return [self, m] {
            if (AddsManager* a = self.get()) (a->*m)();
        };
    };
    ads::mobile::AdEvents e;
    e.loaded = call(loaded);
    // The failure handler takes the network's message, so it cannot go through the helper above.
    e.failed_to_load = [self, failed](const std::string& message) {
        if (AddsManager* a = self.get()) (a->*failed)(message);
    };
    e.opening = call(opened);
    e.closed = call(closed);
    e.left_application = call(left);
    return e;
}

// Holds one banner at a time. The old one is released first, because its handle is overwritten by
// the next statement and could not be released afterwards.
void AddsManager::RequestBanner() {
    if (bannerView) ads::mobile::release(bannerView);
    bannerView = ads::mobile::create_banner(
        BannerID, ads::mobile::BannerSize::Smart, ads::mobile::BannerPosition::Bottom,
        ad_events(&AddsManager::HandleAdLoaded, &AddsManager::HandleAdFailedToLoad, &AddsManager::HandleAdOpened,
                  &AddsManager::HandleAdClosed, &AddsManager::HandleAdLeftApplication));
    ads::mobile::load(bannerView, CreateAdRequest());
}

// Replaces the held interstitial with a new one and starts loading it. Until that load finishes,
// is_loaded fails and a placement passes on to its next network.
void AddsManager::RequestInterstitial() {
    if (interstitial) ads::mobile::release(interstitial);
    interstitial = ads::mobile::create_interstitial(
        InterstitialID, ad_events(&AddsManager::HandleInterstitialLoaded, &AddsManager::HandleInterstitialFailedToLoad,
                                  &AddsManager::HandleInterstitialOpened, &AddsManager::HandleInterstitialClosed,
                                  &AddsManager::HandleInterstitialLeftApplication));
    ads::mobile::load(interstitial, CreateAdRequest());
}

// Loads the video that ads::mobile::show_reward_video plays. ShowRewardedAd does not use it; that
// method goes through the video network and its own placement.
void AddsManager::RequestRewardBasedVideo() { ads::mobile::load_reward_video(CreateAdRequest(), RewardedVideoID); }

ads::mobile::AdRequest AddsManager::CreateAdRequest() {
    ads::mobile::AdRequest request;
    // Personalised ads only with the player's yes: a refusal, and a player not asked yet (the
    // first banner is requested while the popup still waits), get non-personalised ones.
    request.non_personalised = prefs::get_int("isConsentYes", 0) != 1;
    return request;
}

// Releases the banner instead of just concealing it, so showing one again takes a new
// RequestBanner. Clearing the handle makes a second call do nothing.
void AddsManager::HideBanner() {
    if (bannerView) ads::mobile::release(bannerView);
    bannerView = 0;
}

// ---- placements ------------------------------------------------------------------------------

bool AddsManager::try_network(Network n) {
    // The result tells the caller whether to go on: true means an ad was passed on for showing,
    // false that this network had none ready.
    switch (n) {
        case Network::Video:
            if (!ads::video::is_ready()) return false;
            ads::video::show();
            return true;
        case Network::Mobile:
            if (!interstitial || !ads::mobile::is_loaded(interstitial)) return false;
            ads::mobile::show(interstitial);
            RequestInterstitial();
            return true;
        case Network::Interstitial:
            if (!ads::interstitial::has_cached(ads::interstitial::kDefaultLocation)) return false;
            ads::interstitial::show(ads::interstitial::kDefaultLocation);
            // Asks for a replacement straight after the show, so that a later placement can find
            // one cached.
            ads::interstitial::cache(ads::interstitial::kDefaultLocation);
            return true;
    }
    // Each case above returns, so this is reached only by a value that matches none of them.
    return false;
}

// Stops at the first network that shows something. With the order Mobile, Video, Interstitial, no
// loaded mobile ad and a ready video, the video plays and the third network is not asked. The miss
// event is sent only when the whole list fails.
void AddsManager::placement(std::initializer_list<Network> order, const char* miss_event) {
    for (Network n : order) {
        if (try_network(n)) {
            showingAdd = true;
            return;
        }
    }
    // After a complete miss both of these are requested again, whichever networks were in the
    // list: MoreGames tries one network but still renews the mobile interstitial.
    RequestInterstitial();
    ads::interstitial::cache(ads::interstitial::kDefaultLocation);
    log::info("Interstitial is not ready yet.");
    LogEvent(miss_event);
}

using N = AddsManager::Network;
// These placements differ only in their order and in the event that records a miss. ShowAdds,
// GameOver and GameComplete prefer the video network, LoadingGame the mobile one, and Exit, Pause
// and MoreGames the cached interstitial.
void AddsManager::ShowAdds() { placement({N::Video, N::Mobile, N::Interstitial}, "Add_Miss_ShowAdd"); }
void AddsManager::LoadingGame() { placement({N::Mobile, N::Video, N::Interstitial}, "Add_Miss_Loading"); }
void AddsManager::Exit() { placement({N::Interstitial, N::Video, N::Mobile}, "Add_Miss_Exit"); }
void AddsManager::MoreGames() { placement({N::Interstitial}, "Add_Miss_MoreGame"); }
void AddsManager::Pause() { placement({N::Interstitial, N::Video, N::Mobile}, "Add_Miss_Pause"); }
void AddsManager::GameOver() { placement({N::Video, N::Mobile, N::Interstitial}, "Add_Miss_GameOver"); }
void AddsManager::GameComplete() { placement({N::Video, N::Mobile, N::Interstitial}, "Add_Miss_GameComplete"); }

// ---- single-network shows --------------------------------------------------------------------

void AddsManager::ShowOrrvaneInterstitial() {
    // Unlike a placement, a miss here is only logged: no other network is tried, no new load is
    // requested and no event is sent.
    if (interstitial && ads::mobile::is_loaded(interstitial)) {
        ads::mobile::show(interstitial);
        RequestInterstitial();
    } else {
        log::error("orvane interstitial not cache  ");
    }
}

// Shows a video without naming a placement or passing a callback, so HandleShowResult is not run
// for it and no reward follows.
void AddsManager::ShowVidoraVideoSkipable() {
    if (ads::video::is_ready()) ads::video::show();
    else log::error("Vidora vedio not cache ");
}

void AddsManager::ShowQuilletInterstitial() {
    if (ads::interstitial::has_cached(ads::interstitial::kDefaultLocation)) {
        ads::interstitial::show(ads::interstitial::kDefaultLocation);
        ads::interstitial::cache(ads::interstitial::kDefaultLocation);
    } else {
        log::info("Quillet not loaded");
    }
}

// Needs an earlier RequestRewardBasedVideo whose load has finished. Its events arrive at the
// handlers subscribed in start, which only log.
void AddsManager::ShowOrvaneRewardBasedVideo() {
    if (ads::mobile::reward_video_loaded()) ads::mobile::show_reward_video();
    else log::info("Reward based video ad is not ready yet");
}

// ---- rewarded video --------------------------------------------------------------------------

bool AddsManager::ShowRewardedAd(const std::string& rewardType, int reward) {
    // Checked before anything is stored, so a refused call leaves the previous reward type and
    // amount untouched.
    if (!ads::video::is_ready(kRewardedPlacement)) {
        log::info("vidora rewarded not available");
        return false;
    }
    // The callback delivers only the outcome, so the purpose and amount must be in place before
    // the show. There is one pair, and a later call that starts a video overwrites it.
    _rewardType = rewardType;
    _reward = reward;
    Ref<AddsManager> self(this);
    ads::video::show(kRewardedPlacement, [self](ads::Outcome o) {
        if (AddsManager* a = self.get()) a->HandleShowResult(static_cast<int>(o));
    });
    // True says that the video was started, not that the reward was earned; the outcome comes
    // later through the callback.
    return true;
}

// Acts on the outcome of a rewarded video, and only Finished leads to a reward. For example, a
// finished video stored as "revive" calls GameRevive, one stored as "cash" with 50 just logs the
// 50, and a skipped one leaves the mission as it was.
void AddsManager::HandleShowResult(int result) {
    switch (result) {
        case static_cast<int>(ads::Outcome::Failed): log::error("The ad failed to be shown."); break;
        case static_cast<int>(ads::Outcome::Skipped): log::info("The ad was skipped before reaching the end."); break;
        case static_cast<int>(ads::Outcome::Finished):
            if (_rewardType == "revive") {
                // This manager outlives scenes and the mission does not, so there may be no
                // mission left when the video ends.
                if (GameManager* gm = GameManager::instance.get()) gm->GameRevive();
                else log::warning("AddsManager: no mission to revive");
            } else if (_rewardType == "cash") {
                // The game keeps no balance: this is where a finished cash video's amount is in hand.
                log::info("Add Cash Here. Cash To Add is = ", _reward, " (rewarded video)");
            }
            log::info("The ad was successfully shown.");
            break;
        // The method is also registered by name and takes a plain int, so numbers outside the
        // known outcomes are ignored.
        default: break;
    }
}

void AddsManager::LogEvent(const std::string& Information) { analytics::send_event(Information); }

// ---- mobile network handlers: log lines only -------------------------------------------------

void AddsManager::HandleAdLoaded() { log::info("HandleAdLoaded event received"); }
void AddsManager::HandleAdFailedToLoad(const std::string& message) {
    log::info("HandleFailedToReceiveAd event received with message: ", message);
}
void AddsManager::HandleAdOpened() { log::info("HandleAdOpened event received"); }
void AddsManager::HandleAdClosed() { log::info("HandleAdClosed event received"); }
void AddsManager::HandleAdLeftApplication() { log::info("HandleAdLeftApplication event received"); }
void AddsManager::HandleInterstitialLoaded() { log::info("HandleInterstitialLoaded event received"); }
void AddsManager::HandleInterstitialFailedToLoad(const std::string& message) {
    log::info("HandleInterstitialFailedToLoad event received with message: ", message);
}
void AddsManager::HandleInterstitialOpened() { log::info("HandleInterstitialOpened event received"); }
void AddsManager::HandleInterstitialClosed() { log::info("HandleInterstitialClosed event received"); }
void AddsManager::HandleInterstitialLeftApplication() { log::info("HandleInterstitialLeftApplication event received"); }
void AddsManager::HandleRewardBasedVideoLoaded() { log::info("HandleRewardBasedVideoLoaded event received"); }
void AddsManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    log::info("HandleRewardBasedVideoFailedToLoad event received with message: ", message);
}
void AddsManager::HandleRewardBasedVideoOpened() { log::info("HandleRewardBasedVideoOpened event received"); }
void AddsManager::HandleRewardBasedVideoStarted() { log::info("HandleRewardBasedVideoStarted event received"); }
void AddsManager::HandleRewardBasedVideoClosed() { log::info("HandleRewardBasedVideoClosed event received"); }
// Logs the reward without granting it; a revive is granted in HandleShowResult, from the video
// network's outcome.
void AddsManager::HandleRewardBasedVideoRewarded(double amount, const std::string& type) {
    log::info("HandleRewardBasedVideoRewarded event received for ", log::num(amount), " ", type);
}
void AddsManager::HandleRewardBasedVideoLeftApplication() {
    log::info("HandleRewardBasedVideoLeftApplication event received");
}

// The registered names are strings separate from the members. Renaming a member in C++ leaves its
// registered name as it was, while editing a string changes the name under which the member is
// found.
void AddsManager::reflect(TypeBuilder<AddsManager>& t) {
    t.field("BannerID", &AddsManager::BannerID)
        .field("InterstitialID", &AddsManager::InterstitialID)
        .field("RewardedVideoID", &AddsManager::RewardedVideoID)
        .field("VidoraID", &AddsManager::VidoraID)
        .field("adsConcentPopup", &AddsManager::adsConcentPopup)
        .field("nextSceneName", &AddsManager::nextSceneName)
        .field("PrivacyPolicyLink", &AddsManager::PrivacyPolicyLink)
        .field("moreGamesLink", &AddsManager::moreGamesLink)
        .field("facebookLink", &AddsManager::facebookLink)
        .field("showingAdd", &AddsManager::showingAdd)
        .static_field("instance", &AddsManager::instance)
        .static_field("_rewardType", &AddsManager::_rewardType)
        .static_field("_reward", &AddsManager::_reward)
        .op("AcceptConsent", &AddsManager::AcceptConsent)
        .op("RejectConsent", &AddsManager::RejectConsent)
        .op("LoadNextScene", &AddsManager::LoadNextScene)
        .op("RequestBanner", &AddsManager::RequestBanner)
        .op("RequestInterstitial", &AddsManager::RequestInterstitial)
        .op("RequestRewardBasedVideo", &AddsManager::RequestRewardBasedVideo)
        .op("HideBanner", &AddsManager::HideBanner)
        .op("ShowAdds", &AddsManager::ShowAdds)
        .op("LoadingGame", &AddsManager::LoadingGame)
        .op("Exit", &AddsManager::Exit)
        .op("MoreGames", &AddsManager::MoreGames)
        .op("Pause", &AddsManager::Pause)
        .op("GameOver", &AddsManager::GameOver)
        .op("GameComplete", &AddsManager::GameComplete)
        .op("ShowOrrvaneInterstitial", &AddsManager::ShowOrrvaneInterstitial)
        .op("ShowVidoraVideoSkipable", &AddsManager::ShowVidoraVideoSkipable)
        .op("ShowQuilletInterstitial", &AddsManager::ShowQuilletInterstitial)
        .op("ShowOrvaneRewardBasedVideo", &AddsManager::ShowOrvaneRewardBasedVideo)
        .op("HandleShowResult", &AddsManager::HandleShowResult)
        .op("LogEvent", &AddsManager::LogEvent);
}
GS_REGISTER(AddsManager)

}  // namespace gs
