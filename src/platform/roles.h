#pragma once
// Single instances that one behaviour registers and others reach: the ad service, the monster's
// dispersal controller and the registered health pickup. While a role has no instance its accessor
// returns nullptr and callers skip the call.
#include <string>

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

namespace roles {
/// Each returns the registered instance, or nullptr; a behaviour registers itself while alive and
/// clears its entry when destroyed (only if it is still the registered one).
AdServiceRole* ad_service();
void set_ad_service(AdServiceRole* r);
DispersalRole* dispersal();
void set_dispersal(DispersalRole* r);
PickupRole* pickup();
void set_pickup(PickupRole* r);
}  // namespace roles

}  // namespace gs
