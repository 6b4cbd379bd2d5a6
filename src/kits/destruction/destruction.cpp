// The destruction kit: an exploded object hides and stops blocking, and fragments take its place.
#include "kits/destruction/destruction.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"

namespace gs::destruction {

namespace {
constexpr int kFragments = 8;              // one per octant of the object's box
constexpr float kFragmentFraction = 0.3f;  // of the object's size, per axis: they start apart
constexpr float kLifetime = 3.0f;          // seconds
constexpr float kFragmentFade = 1.0f;      // seconds at the end of a fragment's life that it fades
constexpr float kBlastLife = 3.5f;         // seconds the flash and its smoke take to clear

// A flash of fire at the middle of what blew up and a cloud of smoke rolling up from it, sized by
// it. The particles draw from their own sequences, never the game's generator.
void blast_cloud(const GameObject& obj, Vec3 centre, Vec3 size) {
    float across = std::max({size.x, size.z, 1.0f});
    GameObject* cloud = scene::create(obj.name() + " explosion");
    cloud->set_position(centre);
    auto* fire = cloud->add_component<ParticleSystem>();
    fire->additive = true;
    fire->lifetime = 0.55f;
    fire->startSize = 0.45f * across;
    fire->startSpeed = 1.4f * across;
    fire->gravity = -2;
    fire->endSize = 1.8f;
    fire->color = {1, 0.8f, 0.45f, 1};
    fire->endTint = {1, 0.35f, 0.1f, 1};
    fire->burst = 36;
    fire->play();
    GameObject* smoke_at = scene::create(obj.name() + " smoke");
    smoke_at->set_parent(cloud, false);
    auto* smoke = smoke_at->add_component<ParticleSystem>();
    smoke->lifetime = 2.8f;
    smoke->startSize = 0.5f * across;
    smoke->startSpeed = 0.5f * across;
    smoke->gravity = -1.2f;
    smoke->endSize = 2.2f;
    smoke->color = {0.32f, 0.3f, 0.28f, 0.6f};
    smoke->endTint = {1.5f, 1.5f, 1.5f, 0.7f};
    smoke->burst = 16;
    smoke->play();
    scene::destroy(cloud, kBlastLife);
}

// Uniform in [lo, hi). Built from the raw generator output rather than a standard distribution,
// whose algorithm differs between library versions, so a seed gives the same pieces everywhere.
float uniform(float lo, float hi) {
    double u = static_cast<double>(random::bits() >> 11) * 0x1.0p-53;
    return lo + static_cast<float>(u) * (hi - lo);
}
}  // namespace

void explode(GameObject& obj) {
    const Renderer* look = nullptr;
    for (Component* c : obj.components()) {
        if (type_is(c->type(), type_of<Renderer>())) {
            if (!look) look = static_cast<const Renderer*>(c);
            c->set_enabled(false);
        } else if (type_is(c->type(), type_of<Collider>())) {
            c->set_enabled(false);
        }
    }

    Vec3 center = obj.position();
    Quat rot = obj.rotation();
    Vec3 size = obj.lossy_scale();
    // An object sized by its box collider (a building) breaks into pieces of that box, not of its
    // unit scale.
    if (const Collider* box = obj.get_component<Collider>(); box && box->shape == "box") {
        center = center + rot.rotate(box->center.scaled(size));
        size = size.scaled(box->size);
    }
    size = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    for (int i = 0; i < kFragments; ++i) {
        // Octant i, jittered within it, so the pieces fill the object's box and fly away from its
        // middle.
        Vec3 octant{(i & 1) ? 0.25f : -0.25f, (i & 2) ? 0.25f : -0.25f, (i & 4) ? 0.25f : -0.25f};
        Vec3 jitter{uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f)};
        Vec3 local = (octant + jitter).scaled(size);
        // Outward along the ground only: the lower pieces would otherwise be thrown into it.
        Vec3 offset = rot.rotate(local);
        Vec3 outward = Vec3{offset.x, 0, offset.z}.normalized();
        Vec3 velocity = outward * uniform(3.0f, 7.0f) + Vec3{0, uniform(2.0f, 5.0f), 0};

        GameObject* f = scene::create(obj.name() + " fragment");
        // Built while inactive, so the physics body is made once, with its size and velocity set.
        f->set_active(false);
        f->set_layer(obj.layer());
        f->set_position(center + offset);
        f->set_rotation(rot);
        f->set_local_scale(size * kFragmentFraction);
        auto* r = f->add_component<Renderer>();
        r->mesh = "fragment";
        if (look) {
            r->material = look->material;
            r->color = look->color;
        }
        f->add_component<Collider>();  // a unit box, scaled with the fragment
        auto* body = f->add_component<Rigidbody>();
        body->velocity = velocity;
        body->isDebris = true;  // a piece only flies, bounces on the ground and goes: no solver for it
        // Settled by then, it fades away rather than blinking out.
        auto* fade = f->add_component<FadeOut>();
        fade->delay = kLifetime - kFragmentFade;
        fade->duration = kFragmentFade;
        f->set_active(true);
        scene::destroy(f, kLifetime);
    }
    blast_cloud(obj, center, size);
    log::info("Exploded ", obj.path());
}

void flash(GameObject& obj) {
    auto* f = obj.get_component<HitFlash>();
    if (!f) f = obj.add_component<HitFlash>();
    f->begin();
}

}  // namespace gs::destruction

namespace gs {

namespace {
constexpr float kFlashWhite = 0.65f;  // how far towards white a struck object lights up
}

void HitFlash::begin() {
    if (!flashing_) {
        kept_.clear();
        for (Component* c : game_object().components())
            if (type_is(c->type(), type_of<Renderer>()))
                kept_.push_back({Ref<Component>(c), static_cast<Renderer*>(c)->color});
    }
    flashing_ = true;
    started_ = time::now();
    update();
}

void HitFlash::update() {
    if (!flashing_) return;
    float t = static_cast<float>(time::now() - started_) / std::max(duration, 0.01f);
    if (t >= 1) return end();
    float w = kFlashWhite * (1 - t * t);
    for (Kept& k : kept_)
        if (auto* r = static_cast<Renderer*>(k.renderer.get()))
            r->color = {k.color.r + (1 - k.color.r) * w, k.color.g + (1 - k.color.g) * w,
                        k.color.b + (1 - k.color.b) * w, k.color.a};
}

void HitFlash::end() {
    for (Kept& k : kept_)
        if (auto* r = static_cast<Renderer*>(k.renderer.get())) r->color = k.color;
    kept_.clear();
    flashing_ = false;
}

void HitFlash::on_disable() { end(); }

void HitFlash::reflect(TypeBuilder<HitFlash>& t) {
    t.field("duration", &HitFlash::duration).property("isFlashing", &HitFlash::is_flashing);
}
GS_REGISTER(HitFlash)

void FadeOut::on_enable() {
    auto* r = game_object().get_component<Renderer>();
    renderer_ = Ref<Component>(r);
    if (r && !kept_) {
        color_ = r->color;
        kept_ = true;
    }
    started_ = time::now();
    update();
}

void FadeOut::on_disable() {
    // Shown again later, it starts from its own colour.
    if (auto* r = static_cast<Renderer*>(renderer_.get()); r && kept_) r->color = color_;
}

void FadeOut::update() {
    auto* r = static_cast<Renderer*>(renderer_.get());
    if (!r || !kept_) return;
    float t = (static_cast<float>(time::now() - started_) - delay) / std::max(duration, 0.01f);
    t = std::clamp(t, 0.0f, 1.0f);
    Color c = color_;
    c.a *= 1 + (endAlpha - 1) * t;
    r->color = c;
}

void FadeOut::reflect(TypeBuilder<FadeOut>& t) {
    t.field("delay", &FadeOut::delay).field("duration", &FadeOut::duration).field("endAlpha", &FadeOut::endAlpha);
}
GS_REGISTER(FadeOut)

}  // namespace gs
