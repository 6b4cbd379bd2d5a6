#include "game/mission/BaseRestoration.h"

#include <algorithm>
#include <cmath>

#include "game/mission/ExplodObject.h"
#include "game/mission/GameManager.h"
#include "game/mission/Scenery.h"
#include "kits/destruction/destruction.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace gs {

namespace {
constexpr const char* kTags[] = {"baseone", "basetwo", "basethree"};
constexpr float kRuinShade = 0.45f;     // what is left standing is burnt dark
constexpr float kSaplingGrowth = 0.8f;  // saplings grow by this share of their size
constexpr float kDouseEvery = 0.25f;    // seconds between looks for new fires in a restored base
constexpr float kFirstMeadow = 0.15f;   // share of its size the meadow starts at
// A restored base keeps its ruins, but the green takes them over: burnt black in a meadow reads as
// a fault in the picture, not as the land healed.
constexpr Color kMoss{0.34f, 0.46f, 0.26f, 1};
constexpr float kMossShare = 0.55f;  // of the overgrown colour that is moss, the rest its own

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
void show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->set_active(on);
}
}  // namespace

bool BaseRestoration::base_done() const {
    const GameManager* gm = GameManager::instance.get();
    if (!gm) return false;
    return baseNumber == 1 ? gm->BaseOne : baseNumber == 2 ? gm->BaseTwo : baseNumber == 3 && gm->BaseThree;
}

void BaseRestoration::start() {
    // The base's buildings as the mission registers them: tagged when the level starts.
    if (baseNumber >= 1 && baseNumber <= 3)
        for (GameObject* o : scene::find_with_tag(kTags[baseNumber - 1]))
            if (auto* b = o->get_component<ExplodObject>()) {
                buildings_.emplace_back(b);
                spread_ = std::max(spread_, flat_distance(o->position(), game_object().position()) + 2);
            }
    if (GameObject* g = meadow.get()) meadow_scale_ = g->local_scale();
    if (GameObject* g = grove.get()) grove_scale_ = g->local_scale();
    // A base flagged done in the scene starts wrecked, or restored with its vegetation up.
    if (GameObject* t = trees.get(); t && t->active_in_hierarchy()) finish();
    else if (base_done()) wreck();
}

void BaseRestoration::update() {
    switch (state_) {
        case State::Standing:
        case State::Wrecked:
            if (state_ == State::Standing && base_done()) wreck();
            if (GameObject* c = cutscene.get(); c && c->active_in_hierarchy()) begin_restoring();
            break;
        case State::Restoring: {
            float t = static_cast<float>(time::now() - restore_started_) / std::max(restoreTime, 0.1f);
            restore_step(std::min(t, 1.0f));
            if (GameObject* tr = trees.get(); tr && tr->active_in_hierarchy()) finish();
            break;
        }
        case State::Restored:
            if (time::now() >= next_douse_) {
                next_douse_ = time::now() + kDouseEvery;
                douse(radius);
            }
            break;
    }
}

// What still stands of a base that counts as destroyed becomes a burnt-out shell; the fall that
// may still come puts its own mesh back before it explodes.
void BaseRestoration::wreck() {
    state_ = State::Wrecked;
    for (const Ref<ExplodObject>& b : buildings_) {
        ExplodObject* e = b.get();
        if (!e || e->Health <= 0) continue;
        auto* r = e->game_object().get_component<Renderer>();
        if (!r || !r->enabled()) continue;
        if (auto* f = e->game_object().get_component<HitFlash>()) f->end();
        r->mesh = "ruin";
        const Color own = r->color;
        r->color = {own.r * kRuinShade, own.g * kRuinShade, own.b * kRuinShade, own.a};
        auto mix = [](float a, float b) { return a + (b - a) * kMossShare; };
        ruins_.push_back({b, r->color, {mix(own.r, kMoss.r), mix(own.g, kMoss.g), mix(own.b, kMoss.b), own.a}});
    }
    show(ground, true);
}

void BaseRestoration::begin_restoring() {
    if (state_ == State::Standing) wreck();
    state_ = State::Restoring;
    restore_started_ = time::now();
    restore_step(0);
    show(grove, true);
    show(meadow, true);
}

// The wave of green goes out from the middle: fires go out as it reaches them, the ground greens
// and spreads, the grove and the saplings grow.
void BaseRestoration::restore_step(float t) {
    // Paced so the last fire goes out just before the end, whatever the base's size.
    douse(std::min(spread_, radius) * t * 1.05f);
    float ease = t * t * (3 - 2 * t);
    if (GameObject* g = meadow.get()) {
        float s = kFirstMeadow + (1 - kFirstMeadow) * ease;
        g->set_local_scale({meadow_scale_.x * s, meadow_scale_.y, meadow_scale_.z * s});
    }
    if (GameObject* g = grove.get()) g->set_local_scale(grove_scale_ * (0.1f + 0.9f * ease));
    weather_ruins(ease);
    Vec3 centre = game_object().position();
    for (Component* c : detail::all_active_components(type_of<TreeGrow>())) {
        GameObject& sapling = c->game_object();
        if (flat_distance(sapling.position(), centre) > radius) continue;
        float s = 1 + kSaplingGrowth * ease;
        sapling.set_local_scale({s, s, s});
    }
}

void BaseRestoration::finish() {
    state_ = State::Restored;
    show(grove, false);
    show(ground, false);
    if (GameObject* g = meadow.get()) g->set_local_scale(meadow_scale_);
    show(meadow, true);
    weather_ruins(1);
    douse(radius);
}

void BaseRestoration::weather_ruins(float t) {
    for (const Ruin& ruin : ruins_) {
        ExplodObject* e = ruin.building.get();
        // A ruin brought down since has its own look.
        if (!e || e->Health <= 0) continue;
        auto* r = e->game_object().get_component<Renderer>();
        if (!r || r->mesh != "ruin") continue;
        auto lerp = [t](float a, float b) { return a + (b - a) * t; };
        r->color = {lerp(ruin.burnt.r, ruin.overgrown.r), lerp(ruin.burnt.g, ruin.overgrown.g),
                    lerp(ruin.burnt.b, ruin.overgrown.b), ruin.burnt.a};
    }
}

void BaseRestoration::douse(float reach) {
    Vec3 centre = game_object().position();
    for (Component* c : detail::all_active_components(type_of<ParticleSystem>())) {
        auto* ps = static_cast<ParticleSystem*>(c);
        if (ps->rate <= 0 || !ps->is_playing()) continue;
        if (flat_distance(ps->game_object().position(), centre) <= reach) ps->stop();
    }
}

void BaseRestoration::reflect(TypeBuilder<BaseRestoration>& t) {
    t.field("baseNumber", &BaseRestoration::baseNumber)
        .field("radius", &BaseRestoration::radius)
        .field("restoreTime", &BaseRestoration::restoreTime)
        .field("cutscene", &BaseRestoration::cutscene)
        .field("trees", &BaseRestoration::trees)
        .field("ground", &BaseRestoration::ground)
        .field("meadow", &BaseRestoration::meadow)
        .field("grove", &BaseRestoration::grove)
        .property("state", &BaseRestoration::state_number);
}
GS_REGISTER(BaseRestoration)

}  // namespace gs
