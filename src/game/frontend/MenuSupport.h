#pragma once
// What the menu's behaviours share: the ad service as the menu sees it, switching scene objects
// that a scene may have left unset, and the popups' random descriptions.
#include <string>
#include <vector>

#include "game/mission/Roles.h"
#include "platform/ui.h"

namespace gs::menu {

/// The ad service, or nullptr.
inline AdServiceRole* ads() { return roles::ad_service.get(); }
/// The ad service's menu calls, or nullptr when there is no ad service (or it offers none).
inline AdMenuRole* ad_links() { return dynamic_cast<AdMenuRole*>(roles::ad_service.get()); }

/// Switches `target` on or off; a setting left empty is named in a warning instead of stopping
/// the rest of the operation.
void show(const Ref<GameObject>& target, bool on, const Component& owner, const char* field);

/// Puts one of `descriptions`, drawn uniformly from the game's random source, into `label` when
/// `enabled`; otherwise the label keeps its text.
void random_description(const std::vector<std::string>& descriptions, bool enabled, const Ref<Text>& label,
                        const Component& owner);

}  // namespace gs::menu
