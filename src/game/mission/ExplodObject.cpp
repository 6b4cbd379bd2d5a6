/*
 * Takes a building from its first hit to its fall. Damage arrives in TPSApplyDamage, which either
 * shows the remaining health for a few seconds or, at zero and below, brings down the child
 * buildings, plants the saplings and ends in Demolish. A child brought down this way goes through
 * Demolish alone, so its own health and saplings play no part. awake() has to run before the first
 * hit, because the health bar and the mesh put back at the fall use what it saves.
 */
#include "game/mission/ExplodObject.h"

#include "game/mission/GameManager.h"
#include "game/mission/SoundCues.h"
#include "kits/character/character.h"
#include "kits/destruction/destruction.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace gs {

namespace {
// A building coming down shakes the view by its height, less the farther away it falls.
void shake_view(const GameObject& building) {
    const GameManager* gm = GameManager::instance.get();
    ThirdPersonCamera* cam = gm ? gm->ThirdPerson_Camera.get() : nullptr;
    if (!cam) return;
    float height = building.lossy_scale().y;
    if (const auto* box = building.get_component<Collider>(); box && box->shape == "box") height *= box->size.y;
    // Nearness falls from 1 at the camera to 0 at 90 units. A height of 10 at distance 45 gives
    // 0.45 * 0.5 = 0.225.
    float near = std::clamp(1 - distance(cam->game_object().position(), building.position()) / 90, 0.0f, 1.0f);
    cam->shake(std::clamp(height * 0.045f, 0.1f, 0.7f) * near, 0.5f);
}
}  // namespace

void ExplodObject::awake() {
    // Kept because BaseRestoration may later swap the renderer's mesh for "ruin", and Demolish has
    // to explode the building's own.
    if (auto* r = game_object().get_component<Renderer>()) Mesh_Filter = _mesh = r->mesh;
    initialHealth = Health;
}

void ExplodObject::start() {
    if (game_object().child_count() > 0) {
        auto found = game_object().get_components_in_children<ExplodObject>();
        ChildExplodObject.assign(found.begin(), found.end());
        // Each child building becomes a building of its own that falls with this one.
        for (size_t i = 1; i < found.size(); ++i) found[i]->game_object().set_parent(nullptr, true);
    }
    if (GameObject* canvas = healthCanvas.get()) canvas->set_active(false);
}

void ExplodObject::TPSApplyDamage(float damage) {
    destruction::flash(game_object());
    Health -= damage;
    if (Health > 0) {
        play_sound_of(game_object());
        GameObject* canvas = healthCanvas.get();
        if (!canvas) return;
        if (GameObject* cam = scene::find_one_with_tag("MainCamera")) canvas->look_at(cam->position());
        canvas->set_active(true);
        // With 50 initial health and 30 left, the bar is filled to 0.6.
        healthImage->fillAmount = Health / initialHealth;
        // Each hit restarts the four seconds; the timer of an earlier hit would otherwise hide the
        // bar too soon.
        cancel_invoke("DisableHealth");
        invoke("DisableHealth", 4);
        return;
    }
    if (healthCanvas.get()) DisableHealth();
    // Entry 0 is this building itself, as in start(), and falls last; a child that is already
    // inactive is passed over.
    for (size_t i = 1; i < ChildExplodObject.size(); ++i) {
        ExplodObject* child = ChildExplodObject[i].get();
        if (child && child->game_object().active_in_hierarchy()) child->Demolish();
    }
    if (!Trees.empty() && !TreePostion.empty()) {
        for (size_t i = 0; i < Trees.size(); ++i) {
            GameObject& place = *TreePostion.at(i);
            GameObject* sapling = scene::instantiate(*Trees[i], place.position(), Trees[i]->rotation());
            // The final tree leaves the building's hierarchy and stays hidden; the sapling's
            // TreeGrow gets it through reflection, so that type's header is not needed here.
            place.set_parent(nullptr, true);
            place.set_active(false);
            if (const TypeInfo* grow = detail::find_type("TreeGrow")) {
                if (Component* g = sapling->get_component(*grow)) grow->field("Tree")->set(g, Ref<GameObject>(&place));
            }
        }
    }
    Demolish();
}

void ExplodObject::Demolish() {
    if (GameObject* fire = Fire.get()) {
        // Detached so that the fire stays where the building stood, whatever the explosion does to
        // the building's object.
        fire->set_active(true);
        fire->set_parent(nullptr, true);
    }
    if (auto* r = game_object().get_component<Renderer>()) r->mesh = _mesh;
    destruction::explode(game_object());
    shake_view(game_object());
    const std::string tag = game_object().tag();
    if (tag == "baseone" || tag == "basetwo" || tag == "basethree") {
        if (GameManager* gm = GameManager::instance.get()) gm->BasesDestroy(tag, Ref<GameObject>(&game_object()));
    }
}

void ExplodObject::DisableHealth() {
    if (GameObject* canvas = healthCanvas.get()) canvas->set_active(false);
}

void ExplodObject::reflect(TypeBuilder<ExplodObject>& t) {
    t.field("Health", &ExplodObject::Health)
        .field("Trees", &ExplodObject::Trees)
        .field("TreePostion", &ExplodObject::TreePostion)
        .field("Fire", &ExplodObject::Fire)
        .state("ChildExplodObject", &ExplodObject::ChildExplodObject)
        .state("Mesh_Filter", &ExplodObject::Mesh_Filter)
        .state("_mesh", &ExplodObject::_mesh)
        .field("healthCanvas", &ExplodObject::healthCanvas)
        .field("healthImage", &ExplodObject::healthImage)
        .state("initialHealth", &ExplodObject::initialHealth)
        .op("TPSApplyDamage", &ExplodObject::TPSApplyDamage)
        .op("Demolish", &ExplodObject::Demolish)
        .op("DisableHealth", &ExplodObject::DisableHealth);
}
GS_REGISTER(ExplodObject)

}  // namespace gs
