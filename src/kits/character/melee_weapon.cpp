// The melee weapon: scan windows in which what the blade touches is hit.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

namespace {
std::vector<MeleeWeapon::ContactHook>& contact_hooks() {
    static std::vector<MeleeWeapon::ContactHook> h;
    return h;
}
}  // namespace

void MeleeWeapon::add_contact_hook(ContactHook hook) { add_once(contact_hooks(), hook); }

void MeleeWeapon::begin_attack() {
    if (GameObject* w = Wave.get()) w->set_active(false);
}

void MeleeWeapon::begin_scan() {
    scanning_ = true;
    hit_.clear();
    if (GameObject* w = Wave.get()) w->set_active(true);
    // What already stands inside the blade's volume entered it before this scan; switching the
    // volume off and on makes the physics world report those overlaps afresh, so a target the
    // monster is pressed against is hit too.
    for (Component* c : game_object().components()) {
        if (type_is(c->type(), type_of<Collider>()) && c->enabled()) {
            c->set_enabled(false);
            c->set_enabled(true);
        }
    }
}

void MeleeWeapon::end_scan() {
    scanning_ = false;
    if (GameObject* w = Wave.get()) w->set_active(false);
}

GameObject* MeleeWeapon::wielder_object() {
    if (wielder.unset())
        for (GameObject* o = &game_object(); o; o = o->parent())
            if (auto* m = o->get_component<CharacterMotor>()) {
                wielder = Ref<CharacterMotor>(m);
                break;
            }
    CharacterMotor* m = wielder.get();
    return m ? &m->game_object() : nullptr;
}

void MeleeWeapon::on_trigger_enter(Collider& other) {
    if (!scanning_) {
        log::info("Returning from attack: _isScanning : false");
        return;
    }
    if (GameObject* own = wielder_object(); own && is_within(other.game_object(), *own)) return;
    Ref<Collider> contact(&other);
    auto& hooks = contact_hooks();
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i](*this, other);
    // A hook may have destroyed the collider's component at once (not just scheduled it).
    if (!contact) return;
    GameObject& target = hit_target(other.game_object());
    if (shielded(other.game_object()) || shielded(target)) return;
    Ref<GameObject> ref(&target);
    if (std::find(hit_.begin(), hit_.end(), ref) != hit_.end()) return;
    hit_.push_back(ref);
    if (auto* health = target.get_component<CharacterHealth>()) health->apply_damage(damage);
}

void MeleeWeapon::reflect(TypeBuilder<MeleeWeapon>& t) {
    t.field("damage", &MeleeWeapon::damage)
        .field("wielder", &MeleeWeapon::wielder)
        .field("Wave", &MeleeWeapon::Wave)
        .field("Explod_Object", &MeleeWeapon::Explod_Object)
        .property("isScanning", &MeleeWeapon::is_scanning)
        .op("BeginScan", &MeleeWeapon::begin_scan)
        .op("EndScan", &MeleeWeapon::end_scan);
}
GS_REGISTER(MeleeWeapon)

}  // namespace gs
