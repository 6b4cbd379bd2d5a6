/*
 * Simulates three ad networks inside the process: loads and shows are decided by the mode, the
 * pins and a seeded generator, then answered by timers. A load goes through start_load, which
 * settles the result up front and reveals it later through a Slot; a show empties that Slot, puts
 * a notice on screen and sets a timer for its end. Time moves only when on_frame_start passes the
 * frame's real time to begin_frame, so without it delayed answers never arrive. The free functions
 * at the end forward to the one AdNetworks service, and a mobile load fails unless
 * mobile_initialize came before it.
 */
#include "device/ads/ads.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/layout.h"

#include "platform/log.h"

namespace gs {
namespace engine {
namespace {

using ads::Outcome;
using ads::mobile::AdId;

// Joins the pair with a slash, so "net" and "menu" become "net/menu". The pins and the list of
// shown ads share this form, and a change here changes the strings that shown() hands out.
std::string key(std::string_view network, std::string_view placement) {
    return std::string(network) + "/" + std::string(placement);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

constexpr Ticks kSecond = kTicksPerSecond;
// Without fill a network answers after a short round trip; the video network then tries again
// by itself, slowly enough that a run without ads does not fill its log.
constexpr Ticks kNoFillAnswer = kSecond;
constexpr Ticks kVideoRetry = 30 * kSecond;
// What the simulated reward-based video unit grants, as its server side would be set up.
constexpr double kRewardAmount = 1;
constexpr const char* kRewardType = "coins";

// Picked at random only for an unpinned load in realistic mode; the other failed loads say "No
// fill".
const char* kFailures[] = {"No fill", "Network error", "Internal error", "Request timed out"};

// The trailing ": " is part of the contract: on_frame_start cuts the last two characters to get
// the bare name for the overlay. A network that is neither mobile nor video is named as the
// interstitial one.
const char* role(std::string_view network) {
    if (network == ads::kMobile) return "Mobile ad network: ";
    if (network == ads::kVideo) return "Video ad network: ";
    return "Interstitial ad network: ";
}

std::string outcome_name(Outcome o) {
    switch (o) {
        case Outcome::Finished: return "finished";
        case Outcome::Skipped: return "skipped";
        case Outcome::Failed: return "failed";
    }
    // Reached only by a value outside the enumerators; with no default case in the switch, a
    // compiler can warn when a new outcome is left out.
    return "?";
}

}  // namespace

// Matches the exact lower-case words, so "Ready" or an empty text gives nullopt and the caller
// decides what that means. ad_mode_name writes the same words back, so a new mode has to be added
// to both.
std::optional<AdMode> parse_ad_mode(std::string_view text) {
    if (text == "ready") return AdMode::Ready;
    if (text == "none") return AdMode::None;
    if (text == "realistic") return AdMode::Realistic;
    return std::nullopt;
}

std::string_view ad_mode_name(AdMode mode) {
    switch (mode) {
        case AdMode::Ready: return "ready";
        case AdMode::None: return "none";
        case AdMode::Realistic: return "realistic";
    }
    return "?";
}

// The ads draw from a generator of their own, so the game's random numbers do not depend on how
// many ads were requested, and the reverse.
AdNetworks::AdNetworks(AdMode mode, uint64_t seed) : mode_(mode), rng_(seed ^ 0x9e3779b97f4a7c15ull) {}

// A fixed load time wins over the mode and draws no random number, which leaves the later draws of
// a seeded run where they would be without this one.
Ticks AdNetworks::load_time() {
    if (fixed_load_) return *fixed_load_;
    switch (mode_) {
        case AdMode::Ready: return 0;
        case AdMode::None: return kNoFillAnswer;
        // The draw counts thousandths of a second, and the bracket is the ticks in one of them: a
        // draw of 2500 makes a wait of about two and a half seconds.
        case AdMode::Realistic: return static_cast<Ticks>(rng_.range(1000, 4001)) * (kSecond / 1000);
    }
    return 0;
}

// Outside realistic mode an ad lasts one second. In realistic mode the length is a whole number of
// seconds from the generator, unless a fixed one is set, which again skips the draw.
Ticks AdNetworks::show_time() {
    if (fixed_show_) return *fixed_show_;
    if (mode_ == AdMode::Realistic) return static_cast<Ticks>(rng_.range(5, 31)) * kSecond;
    return kSecond;
}

bool AdNetworks::draw_fill() {
    if (mode_ == AdMode::Ready) return true;
    if (mode_ == AdMode::None) return false;
    // The numbers 0 to 79 out of 0 to 99 fill, so about four loads in five succeed.
    return static_cast<int>(rng_.below(100)) < 80;
}

Outcome AdNetworks::draw_outcome() {
    // A set outcome is returned without being cleared here, so it applies to later shows as well
    // for as long as it stays set.
    if (outcome_) return *outcome_;
    if (mode_ != AdMode::Realistic) return Outcome::Finished;
    int r = static_cast<int>(rng_.below(100));
    // One draw is split into three bands: 0 to 79 finished, 80 to 94 skipped, 95 to 99 failed. A
    // draw of 87 is therefore a skip.
    return r < 80 ? Outcome::Finished : r < 95 ? Outcome::Skipped : Outcome::Failed;
}

// A player now and then taps the ad and leaves for the advertiser's page.
bool AdNetworks::draw_click() { return mode_ == AdMode::Realistic && static_cast<int>(rng_.below(100)) < 5; }

// The delay counts from the time of the current frame. The growing order number breaks ties, so
// two timers due at the same tick run in the order they were started.
void AdNetworks::after(Ticks delay, std::function<void()> run) {
    timers_.push_back({add_ticks(now_, delay), next_order_++, std::move(run)});
}

// Runs one frame of the simulation: due timers first, then the handlers that waited from before,
// then those the timers queued. What a handler queues while it runs waits for the next frame, so
// handlers that keep queueing one another cannot hold up this one.
void AdNetworks::begin_frame(Ticks now) {
    // Set before any timer runs, since a timer started from another counts from here and not from
    // when the first was due: due at 2.0 s but run in a frame at 2.5 s, it starts a one-second
    // timer that ends at 3.5 s.
    now_ = now;
    std::vector<std::function<void()>> handlers = std::move(queued_);
    queued_.clear();
    // Earliest first; a timer that starts another one due by now runs in this frame too.
    for (;;) {
        auto due = std::min_element(timers_.begin(), timers_.end(), [](const Due& a, const Due& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        });
        if (due == timers_.end() || due->at > now_) break;
        // The function is moved out and its entry erased before the call, because it may start
        // timers of its own; that can reallocate timers_ and leave `due` dangling.
        auto run = std::move(due->run);
        timers_.erase(due);
        run();
    }
    // Appended after the older handlers, which keeps the order of events: an "opening" queued
    // earlier is heard before the "closed" of a timer that ran just now.
    for (auto& h : queued_) handlers.push_back(std::move(h));
    queued_.clear();
    for (auto& h : handlers) h();
}

// Three answers: nullopt when nothing is pinned, otherwise the pinned readiness. Callers test the
// optional first and then its value, since a pin to false is an answer too.
std::optional<bool> AdNetworks::pin(std::string_view network, std::string_view placement) const {
    auto it = pins_.find(key(network, placement));
    if (it == pins_.end()) return std::nullopt;
    return it->second;
}

// The pin outranks the slot. A placement pinned ready therefore still counts as ready after a show
// has emptied its slot.
bool AdNetworks::slot_ready(const Slot& s, std::string_view network, std::string_view placement) const {
    if (auto p = pin(network, placement)) return *p;
    return s.state == Slot::State::Ready;
}

// Decides the result now and makes it visible after the delay. `find_slot` is called once here and
// must give a slot, then again when the answer is due, where null means the ad is gone. `on_done`
// runs once the slot is Ready or Empty, and not at all for an answer that has gone stale.
void AdNetworks::start_load(std::function<Slot*()> find_slot, std::string_view network, std::string_view placement,
                            std::function<void(const Slot&)> on_done) {
    Slot* s = find_slot();
    auto pinned = pin(network, placement);
    // A pinned placement skips the fill draw, so pinning one shifts the random numbers that later
    // loads get.
    bool fills = pinned ? *pinned : draw_fill();
    // Pinned ready answers at once; pinned unready still takes the mode's load time, as a real
    // refusal would.
    Ticks delay = pinned && *pinned ? 0 : load_time();
    s->state = Slot::State::Loading;
    // A fresh number for each load makes the answer of an earlier one stale: when a second load
    // starts while the first is under way, the first timer finds a different id and does nothing.
    s->load_id = ++next_load_;
    s->fills = fills;
    s->message.clear();
    if (!fills) {
        s->message = mode_ == AdMode::Realistic && !pinned ? kFailures[rng_.below(std::size(kFailures))] : "No fill";
    }
    log::info(role(network), "loading ", quoted(placement), ", answer in ", to_seconds(delay), " s");
    // The names are copied into the closure because the views may point into an ad that is
    // released before the timer runs.
    auto finish = [find_slot = std::move(find_slot), id = s->load_id, network = std::string(network),
                   placement = std::string(placement), on_done = std::move(on_done)] {
        Slot* s = find_slot();
        // Released, or loaded again since: this answer is for an ad nobody holds.
        if (!s || s->load_id != id || s->state != Slot::State::Loading) return;
        // Read from the slot and not from the local decision, so set_ready can still turn a load
        // in flight into a failure.
        s->state = s->fills ? Slot::State::Ready : Slot::State::Empty;
        if (s->fills) log::info(role(network), "loaded ", quoted(placement));
        else log::info(role(network), "failed to load ", quoted(placement), ": ", s->message);
        on_done(*s);
    };
    // With no delay the slot is settled before start_load returns, so a caller can see it ready
    // right after asking.
    if (delay == 0) finish();
    else after(delay, std::move(finish));
}

// Keeps a single ad on screen for the overlay: a newer one replaces the older. The returned id is
// what the end timer passes to end_showing.
uint64_t AdNetworks::begin_showing(std::string_view network, std::string_view placement, std::string kind,
                                   std::string control, Ticks length) {
    showing_ = Showing{std::string(network), std::string(placement),  std::move(kind),
                       std::move(control),   add_ticks(now_, length), next_showing_++};
    return showing_->id;
}

void AdNetworks::end_showing(uint64_t id) {
    // The id keeps an older ad's end timer from taking down a newer one: if ad 1 is replaced by ad
    // 2, the end of ad 1 changes nothing.
    if (showing_ && showing_->id == id) showing_.reset();
}

// Whatever draws the frame (a window, a picture) shows the ad over the game, so a revive or free
// cash is seen to wait for it; nothing here changes when the ad ends or what is logged.
void AdNetworks::on_frame_start(const FrameTimes& t) {
    begin_frame(t.real);
    auto* ui = service_or_null<UiSystem>();
    if (!ui) return;
    if (!showing_) {
        // Takes down only an overlay with this heading, so one that other code put up stays.
        if (!ui->overlay().heading.empty() && ui->overlay().heading.starts_with("Advertisement")) ui->set_overlay({});
        return;
    }
    const Showing& s = *showing_;
    // The end is clamped against now before the subtraction, so an ad past its end shows zero and
    // not a negative time.
    const double left = std::max(0.0, to_seconds(s.ends - std::min(s.ends, now_)));
    // Rounded up, so 4.2 s left reads as 5 and the count reaches 0 only when the time is over.
    const int secs = static_cast<int>(std::ceil(left));
    std::string name = role(s.network);
    name = name.substr(0, name.size() - 2);  // without the log's ": "
    UiOverlay o;
    o.heading = "Advertisement";
    o.lines = {name, s.kind + " \u00B7 placement \"" + s.placement + "\"",
               "The game goes on in " + std::to_string(secs) + " s"};
    if (!s.control.empty()) o.corner = s.control + " in " + std::to_string(secs) + " s";
    ui->set_overlay(std::move(o));
}

void AdNetworks::record_show(std::string_view network, std::string_view placement) {
    shown_.push_back(key(network, placement));
}

// Handlers are looked up when they run, so that a released ad hears nothing more.
template <class F>
std::function<void()> AdNetworks::to_ad(AdId id, F f) {
    return [this, id, f = std::move(f)] {
        if (MobileAd* ad = find(id)) f(ad->events);
    };
}

// Each subscriber is looked up when the event runs: one that left meanwhile hears nothing.
template <class F>
std::function<void()> AdNetworks::to_subscribers(F f) {
    return [this, f = std::move(f)] {
        // The ids are copied first because a handler may subscribe or unsubscribe, which would
        // disturb a walk over the container itself. Someone who subscribes during the event is not
        // in the copy and first hears the next one.
        std::vector<uint64_t> ids;
        for (auto& [id, e] : reward_subscribers_) ids.push_back(id);
        for (uint64_t id : ids)
            if (auto it = reward_subscribers_.find(id); it != reward_subscribers_.end()) f(it->second);
    };
}

// ---- readiness that scenarios and the mission ask about, by network and placement ----------

bool AdNetworks::is_ready(std::string_view network, std::string_view placement) const {
    // The video and interstitial networks check the pins in their own functions; the mobile one is
    // answered below, where a unit may belong to several ad objects or to the reward video. A
    // banner does not count, as it is not something to show on request.
    if (network == ads::kVideo) return video_ready(placement);
    if (network == ads::kInterstitial) return has_cached(placement);
    if (network != ads::kMobile) return false;
    if (auto p = pin(network, placement)) return *p;
    for (auto& [id, ad] : mobile_ads_)
        if (!ad.banner && ad.unit == placement && ad.slot.state == Slot::State::Ready) return true;
    return reward_unit_ == placement && reward_slot_.state == Slot::State::Ready;
}

void AdNetworks::set_ready(std::string_view network, std::string_view placement, bool ready) {
    // For the video and interstitial networks the pin is all that is needed, since their readiness
    // checks read it. A later call for the same placement replaces it.
    pins_[key(network, placement)] = ready;
    log::info(role(network), quoted(placement), ready ? " set ready" : " set unready");
    if (network != ads::kMobile) return;
    // A mobile ad object holds its own load: a load in flight for that unit answers as pinned,
    // the ready one at once.
    auto settle = [&](Slot& s, std::function<void()> loaded) {
        // A slot that is not loading is left as it is; its readiness comes from the pin from now
        // on, and no event is sent.
        if (s.state != Slot::State::Loading) return;
        if (ready) {
            s.state = Slot::State::Ready;
            // The new id, with the state no longer Loading, makes the pending timer drop its
            // answer, so `loaded` is heard once and not twice.
            s.load_id = ++next_load_;
            post(std::move(loaded));
        } else {
            // The pending timer is kept: it finds `fills` false when it is due and reports the
            // failure at the time already planned.
            s.fills = false;
            s.message = "No fill";
        }
    };
    // Several ad objects can share one unit, so each that is loading is settled, banners included.
    for (auto& [id, ad] : mobile_ads_)
        if (ad.unit == placement)
            settle(ad.slot, to_ad(id, [](auto& e) {
                       if (e.loaded) e.loaded();
                   }));
    if (reward_unit_ == placement)
        settle(reward_slot_, to_subscribers([](auto& e) {
                   if (e.loaded) e.loaded();
               }));
}

// ---- mobile ad network ---------------------------------------------------------------------

void AdNetworks::mobile_initialize(std::string_view app_id) {
    mobile_ready_ = true;
    log::info(role(ads::kMobile), "initialised with application id ", quoted(app_id));
}

AdNetworks::MobileAd* AdNetworks::find(AdId ad) {
    auto it = mobile_ads_.find(ad);
    return it == mobile_ads_.end() ? nullptr : &it->second;
}
const AdNetworks::MobileAd* AdNetworks::find(AdId ad) const {
    auto it = mobile_ads_.find(ad);
    return it == mobile_ads_.end() ? nullptr : &it->second;
}

// Only registers the ad and its handlers; nothing is requested until load is called with the
// returned id.
AdId AdNetworks::create(bool banner, std::string_view unit_id, ads::mobile::AdEvents events) {
    AdId id = next_ad_++;
    mobile_ads_[id] = MobileAd{banner, std::string(unit_id), std::move(events), {}};
    log::info(role(ads::kMobile), "created ", banner ? "smart banner at the bottom" : "interstitial", " for unit ",
              quoted(unit_id));
    return id;
}

// Loading again while a load is under way is allowed: it starts over, and only the newer answer
// counts. The events are posted and not called from here, so the caller's handlers do not run
// inside its own call.
void AdNetworks::load(AdId id, const ads::mobile::AdRequest& request) {
    MobileAd* ad = find(id);
    if (!ad) {
        log::warning(role(ads::kMobile), "load of an ad that was released (id ", id, ") ignored");
        return;
    }
    log::info(role(ads::kMobile), "request for ", ad->banner ? "banner" : "interstitial", " ", quoted(ad->unit), ", ",
              request.non_personalised ? "non-personalised" : "personalised", " ads");
    if (!mobile_ready_) {
        post(to_ad(id, [](auto& e) {
            if (e.failed_to_load) e.failed_to_load("The network is not initialised");
        }));
        return;
    }
    start_load(
        [this, id] {
            // Looked up by id each time, since the ad may be released while the answer is pending;
            // null then ends the load silently.
            MobileAd* a = find(id);
            return a ? &a->slot : nullptr;
        },
        ads::kMobile, ad->unit,
        [this, id](const Slot& s) {
            if (s.state == Slot::State::Ready)
                post(to_ad(id, [](auto& e) {
                    if (e.loaded) e.loaded();
                }));
            else
                post(to_ad(id, [m = s.message](auto& e) {
                    if (e.failed_to_load) e.failed_to_load(m);
                }));
        });
}

bool AdNetworks::is_loaded(AdId id) const {
    const MobileAd* ad = find(id);
    // A banner is never loaded in this sense, even when its unit is pinned ready.
    return ad && !ad->banner && slot_ready(ad->slot, ads::kMobile, ad->unit);
}

// Plays a loaded interstitial as a row of timers: opening, perhaps a click halfway, closed at the
// end. For a ten-second ad the click falls at 5 s. If one long frame passes both times, the timers
// still run earliest first, so leaving the application is heard before closing.
void AdNetworks::show(AdId id) {
    MobileAd* ad = find(id);
    if (!ad || ad->banner || !is_loaded(id)) {
        log::warning(role(ads::kMobile), "show of an interstitial that is not loaded ignored");
        return;
    }
    log::info(role(ads::kMobile), "showing interstitial ", quoted(ad->unit));
    record_show(ads::kMobile, ad->unit);
    // An interstitial is shown once; the next show needs a fresh load.
    ad->slot.state = Slot::State::Empty;
    post(to_ad(id, [](auto& e) {
        if (e.opening) e.opening();
    }));
    Ticks length = show_time();
    const uint64_t on_screen = begin_showing(ads::kMobile, ad->unit, "Interstitial", "Close", length);
    if (draw_click())
        after(length / 2, [this, id] {
            post(to_ad(id, [](auto& e) {
                if (e.left_application) e.left_application();
            }));
        });
    // The unit is copied because the ad may be released while on screen. The notice still ends and
    // the log line is still written; only the `closed` handler is dropped.
    after(length, [this, id, on_screen, unit = ad->unit] {
        end_showing(on_screen);
        log::info(role(ads::kMobile), "interstitial ", quoted(unit), " closed");
        post(to_ad(id, [](auto& e) {
            if (e.closed) e.closed();
        }));
    });
}

void AdNetworks::release(AdId id) {
    if (MobileAd* ad = find(id)) {
        log::info(role(ads::kMobile), "released ", ad->banner ? "banner" : "interstitial", " ", quoted(ad->unit));
        mobile_ads_.erase(id);
    }
}

// The returned id is the only handle for leaving again, and subscribers hear the events of
// whichever reward video is loaded, since there is one slot for them all.
uint64_t AdNetworks::subscribe_reward_video(ads::mobile::RewardVideoEvents events) {
    uint64_t id = next_subscription_++;
    reward_subscribers_[id] = std::move(events);
    return id;
}

void AdNetworks::load_reward_video(const ads::mobile::AdRequest& request, std::string_view unit_id) {
    log::info(role(ads::kMobile), "request for reward-based video ", quoted(unit_id), ", ",
              request.non_personalised ? "non-personalised" : "personalised", " ads");
    if (!mobile_ready_) {
        post(to_subscribers([](auto& e) {
            if (e.failed_to_load) e.failed_to_load("The network is not initialised");
        }));
        return;
    }
    // There is a single reward slot, so asking for another unit replaces the one held, and an
    // answer still pending for the old unit is dropped by its load id.
    reward_unit_ = std::string(unit_id);
    start_load([this] { return &reward_slot_; }, ads::kMobile, reward_unit_,
               [this](const Slot& s) {
                   if (s.state == Slot::State::Ready)
                       post(to_subscribers([](auto& e) {
                           if (e.loaded) e.loaded();
                       }));
                   else
                       post(to_subscribers([m = s.message](auto& e) {
                           if (e.failed_to_load) e.failed_to_load(m);
                       }));
               });
}

bool AdNetworks::reward_video_loaded() const {
    // The name is tested first: until a load has named a unit this is false, even where is_ready
    // already answers true from a pin.
    return !reward_unit_.empty() && slot_ready(reward_slot_, ads::kMobile, reward_unit_);
}

void AdNetworks::show_reward_video() {
    if (!reward_video_loaded()) {
        log::warning(role(ads::kMobile), "show of a reward-based video that is not loaded ignored");
        return;
    }
    log::info(role(ads::kMobile), "showing reward-based video ", quoted(reward_unit_));
    record_show(ads::kMobile, reward_unit_);
    reward_slot_.state = Slot::State::Empty;
    // Drawn at the start, before the length and the click. The order of these draws is what makes
    // a seeded run repeat, so moving one changes the results that follow.
    Outcome o = draw_outcome();
    post(to_subscribers([](auto& e) {
        // Both go out in one handler, so each subscriber hears opening and then started before the
        // next subscriber hears either.
        if (e.opening) e.opening();
        if (e.started) e.started();
    }));
    Ticks length = show_time();
    const uint64_t on_screen = begin_showing(ads::kMobile, reward_unit_, "Rewarded video", "", length);
    if (draw_click())
        after(length / 2, [this] {
            post(to_subscribers([](auto& e) {
                if (e.left_application) e.left_application();
            }));
        });
    after(length, [this, o, on_screen, unit = reward_unit_] {
        end_showing(on_screen);
        log::info(role(ads::kMobile), "reward-based video ", quoted(unit), " ", outcome_name(o), ", closed");
        post(to_subscribers([o](auto& e) {
            // Only a finished video pays, and it pays before `closed`, so a game that acts on
            // closing already knows whether the reward came. Skipped and failed videos send
            // `closed` alone.
            if (o == Outcome::Finished && e.rewarded) e.rewarded(kRewardAmount, kRewardType);
            if (e.closed) e.closed();
        }));
    });
}

// ---- video ad network ----------------------------------------------------------------------

void AdNetworks::video_initialize(std::string_view game_id, bool test_mode) {
    log::info(role(ads::kVideo), "initialised with game id ", quoted(game_id), test_mode ? ", test mode" : "");
    // A second initialisation is logged but starts no loads, which would otherwise throw away
    // those already under way or ready.
    if (video_ready_) return;
    video_ready_ = true;
    for (std::string_view p : {ads::video::kDefaultPlacement, std::string_view("rewardedVideo")})
        video_load(std::string(p));
}

// This network keeps itself stocked: it loads at initialisation and after each show, and tries
// again after a failure. The slot is made on first use, so the lookup here never gives null.
void AdNetworks::video_load(const std::string& placement) {
    start_load([this, placement] { return &video_[placement]; }, ads::kVideo, placement,
               [this, placement](const Slot& s) {
                   if (s.state != Slot::State::Ready)
                       after(kVideoRetry, [this, placement] {
                           // Checked again because another load may have started during the wait;
                           // only a slot still empty is retried. With no ads and the default
                           // times, a placement asks at about 0 s, 31 s and 62 s: one second for
                           // the answer, thirty for the wait.
                           if (video_[placement].state == Slot::State::Empty) video_load(placement);
                       });
               });
}

bool AdNetworks::video_ready(std::string_view placement) const {
    if (auto p = pin(ads::kVideo, placement)) return *p;
    auto it = video_.find(placement);
    // Without a pin the network must also be initialised; a placement that was never loaded is
    // simply not ready.
    return video_ready_ && it != video_.end() && it->second.state == Slot::State::Ready;
}

void AdNetworks::video_show(std::string_view placement, std::function<void(Outcome)> on_result) {
    std::string p(placement);
    if (!video_ready(p)) {
        log::info(role(ads::kVideo), "show of ", quoted(p), " failed: not ready");
        // Posted even though the failure is known at once, so the caller gets its result after
        // video_show has returned, as it does for an ad that played.
        if (on_result) post([on_result] { on_result(Outcome::Failed); });
        return;
    }
    log::info(role(ads::kVideo), "showing ", quoted(p));
    record_show(ads::kVideo, p);
    video_[p].state = Slot::State::Empty;
    Outcome o = draw_outcome();
    const Ticks length = show_time();
    // A rewarded placement plays to its end; the others may be skipped.
    const uint64_t on_screen = begin_showing(ads::kVideo, p, p == "rewardedVideo" ? "Rewarded video" : "Video",
                                             p == "rewardedVideo" ? "" : "Skip", length);
    // The result goes out in the frame the ad ends, and the next load starts right after. A
    // placement shown only through a pin, without initialisation, is not loaded again.
    after(length, [this, p, o, on_screen, on_result = std::move(on_result)] {
        end_showing(on_screen);
        log::info(role(ads::kVideo), quoted(p), " ", outcome_name(o));
        if (on_result) post([on_result, o] { on_result(o); });
        if (video_ready_) video_load(p);
    });
}

// ---- interstitial ad network ---------------------------------------------------------------

void AdNetworks::set_auto_cache(bool on) {
    auto_cache_ = on;
    log::info(role(ads::kInterstitial), "automatic caching ", on ? "on" : "off");
    // Turning it on fills the default location straight away. Turning it off cancels nothing: a
    // load in flight completes, and an ad on screen reads the flag when it closes.
    if (on) cache(ads::interstitial::kDefaultLocation);
}

bool AdNetworks::has_cached(std::string_view location) const {
    if (auto p = pin(ads::kInterstitial, location)) return *p;
    auto it = locations_.find(location);
    return it != locations_.end() && it->second.state == Slot::State::Ready;
}

// The show reports nothing back to the caller: with nothing cached it writes a log line and
// returns.
void AdNetworks::interstitial_show(std::string_view location) {
    std::string loc(location);
    if (!has_cached(loc)) {
        log::info(role(ads::kInterstitial), "nothing cached at ", quoted(loc), " to show");
        return;
    }
    log::info(role(ads::kInterstitial), "showing at ", quoted(loc));
    record_show(ads::kInterstitial, loc);
    locations_[loc].state = Slot::State::Empty;
    const Ticks length = show_time();
    const uint64_t on_screen = begin_showing(ads::kInterstitial, loc, "Interstitial", "Close", length);
    after(length, [this, loc, on_screen] {
        end_showing(on_screen);
        log::info(role(ads::kInterstitial), "closed at ", quoted(loc));
        if (auto_cache_) cache(loc);
    });
}

void AdNetworks::cache(std::string_view location) {
    Slot& s = locations_[std::string(location)];
    // Asks the slot itself and not the pin. Only an empty slot starts a load, so calling this
    // repeatedly neither restarts one in flight nor replaces a cached ad; after a failed load the
    // slot is empty and may be asked again.
    if (s.state != Slot::State::Empty) {
        log::info(role(ads::kInterstitial), "cache at ", quoted(location), ": ",
                  s.state == Slot::State::Ready ? "already cached" : "already caching");
        return;
    }
    std::string loc(location);
    // The callback is empty because nobody is told of the result: has_cached is how it is found
    // out, and a failed load is not repeated by itself.
    start_load([this, loc] { return &locations_[loc]; }, ads::kInterstitial, loc, [](const Slot&) {});
}

}  // namespace engine

namespace ads {
namespace {
// Looked up on each call and not kept, so the functions below follow whichever AdNetworks is the
// current service.
engine::AdNetworks& networks() { return engine::service<engine::AdNetworks>(); }
}  // namespace

bool is_ready(std::string_view network, std::string_view placement) { return networks().is_ready(network, placement); }
void set_ready(std::string_view network, std::string_view placement, bool ready) {
    networks().set_ready(network, placement, ready);
}
void set_next_outcome(Outcome o) { networks().set_next_outcome(o); }
const std::vector<std::string>& shown() { return networks().shown(); }

namespace mobile {
void initialize(std::string_view app_id) { networks().mobile_initialize(app_id); }
// The size and position are accepted for the interface and not passed on, so they have no effect
// on the simulated banner.
AdId create_banner(std::string_view unit_id, BannerSize, BannerPosition, AdEvents events) {
    return networks().create(true, unit_id, std::move(events));
}
void load(AdId ad, const AdRequest& request) { networks().load(ad, request); }
AdId create_interstitial(std::string_view unit_id, AdEvents events) {
    return networks().create(false, unit_id, std::move(events));
}
bool is_loaded(AdId interstitial) { return networks().is_loaded(interstitial); }
void show(AdId interstitial) { networks().show(interstitial); }
void release(AdId ad) { networks().release(ad); }
uint64_t subscribe_reward_video(RewardVideoEvents events) {
    return networks().subscribe_reward_video(std::move(events));
}
void unsubscribe_reward_video(uint64_t subscription) { networks().unsubscribe_reward_video(subscription); }
void load_reward_video(const AdRequest& request, std::string_view unit_id) {
    networks().load_reward_video(request, unit_id);
}
bool reward_video_loaded() { return networks().reward_video_loaded(); }
void show_reward_video() { networks().show_reward_video(); }
}  // namespace mobile

namespace video {
void initialize(std::string_view game_id, bool test_mode) { networks().video_initialize(game_id, test_mode); }
bool is_ready(std::string_view placement) { return networks().video_ready(placement); }
void show(std::string_view placement, std::function<void(Outcome)> on_result) {
    networks().video_show(placement, std::move(on_result));
}
}  // namespace video

namespace interstitial {
void set_auto_cache(bool on) { networks().set_auto_cache(on); }
bool has_cached(std::string_view location) { return networks().has_cached(location); }
void show(std::string_view location) { networks().interstitial_show(location); }
void cache(std::string_view location) { networks().cache(location); }
}  // namespace interstitial

}  // namespace ads
}  // namespace gs
