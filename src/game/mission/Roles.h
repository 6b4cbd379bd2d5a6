#pragma once
// Parts the mission's behaviours play for each other: the ad service, the monster's dispersal
// controller and the registered health pickup. One behaviour claims a role while it lives, or the
// role finds its player through a lookup that the player's type installs (the ad service, which is
// found rather than registered; a claim, as tests make, comes first). The others reach it through
// the role and skip the call while nobody holds it.
#include <string>
#include <type_traits>

#include "platform/scene.h"

namespace gs {

class PixelDispersal;

class AdServiceRole {
public:
    /// Shows an interstitial if one is available.
    virtual void ShowAdds() = 0;
    /// Sends an analytics event.
    virtual void LogEvent(const std::string& name) = 0;
    /// Starts a rewarded video; true when one started.
    virtual bool ShowRewardedAd(const std::string& rewardType, int reward) = 0;

protected:
    ~AdServiceRole() = default;
};

/// What the main menu asks of the ad service beyond the mission's calls. The ad service offers it
/// beside AdServiceRole, on the same behaviour (reached through `roles::ad_service`).
class AdMenuRole {
public:
    /// The placement shown when the exit panel opens.
    virtual void Exit() = 0;
    /// The privacy-policy page and the more-games page, from the ad service's settings.
    virtual std::string privacy_policy_link() const = 0;
    virtual std::string more_games_link() const = 0;
    /// The maker's page id on the social network.
    virtual std::string facebook_link() const = 0;

protected:
    ~AdMenuRole() = default;
};

class DispersalRole {
public:
    virtual void PlayAction() = 0;
    virtual void ChangeMode() = 0;
    /// Points the controller at another dispersal component (the revived monster's).
    virtual void set_dispersal(Ref<PixelDispersal> dispersal) = 0;

protected:
    ~DispersalRole() = default;
};

class PickupRole {
public:
    /// The monster whose distance the pickup watches.
    virtual void set_player(Ref<GameObject> player) = 0;

protected:
    ~PickupRole() = default;
};

/// Who holds role R: a checked handle to the behaviour, so a destroyed holder reads as nobody
/// even if it never released the role. Held class-wide: each engine's handles start at
/// generations no earlier engine used, so a holder from a previous run reads as nobody too.
template <class R>
class RoleHolder {
public:
    using Resolver = R* (*)();
    /// The claimed holder; with none, whatever the resolver finds (nullptr when it finds none).
    R* get() const {
        if (R* claimed = dynamic_cast<R*>(holder_.get())) return claimed;
        return resolver_ ? resolver_() : nullptr;
    }
    /// Where get() looks when nobody has claimed the role: a lookup installed once by the type that
    /// plays it, for roles whose player is found rather than registered.
    void set_resolver(Resolver r) { resolver_ = r; }
    /// `self` holds the role from now on, in place of any earlier holder.
    template <class C>
    requires(std::is_base_of_v<Component, C>&& std::is_base_of_v<R, C>) void claim(C& self) {
        holder_ = Ref<Component>(&self);
    }
    /// Gives the role up, if `self` still holds it (a later claimant keeps it).
    void release(const Component& self) {
        if (holder_.get() == &self) holder_ = {};
    }

private:
    Ref<Component> holder_;
    Resolver resolver_ = nullptr;
};

namespace roles {
// Constant-initialised, so a resolver installed during static initialisation is never overwritten.
inline constinit RoleHolder<AdServiceRole> ad_service;
inline constinit RoleHolder<DispersalRole> dispersal;
inline constinit RoleHolder<PickupRole> pickup;
}  // namespace roles

}  // namespace gs
