// Soldiers: watch for the monster, take cover beside the buildings around their post, face it and
// shoot while they can see it, and fall when struck.
#include "kits/character/common.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace gs {

using namespace character_kit;

namespace {
constexpr Vec3 kUp{0, 1, 0};
constexpr float kLookEvery = 0.2f;     // seconds between line-of-sight checks while engaged
constexpr float kSearchEvery = 0.25f;  // seconds between looks for a monster while there is none
constexpr float kRunLimit = 3.0f;      // seconds a run to cover may take before it gives up
constexpr float kBlindLimit = 1.5f;    // seconds out of sight before it looks for a better place
// A monster this far beyond range is looked at again only this often: at a run it cannot close
// the margin in that time, and one put down nearby (a revive) is noticed within it.
constexpr float kFarMargin = 15;       // metres
constexpr float kFarLookEvery = 0.5f;  // seconds
constexpr float kFallSpeed = 240;      // degrees per second a struck soldier tips over at
constexpr float kCoverGap = 1.2f;      // metres between a building's side and the soldier there
constexpr Color kFlash{1, 0.85f, 0.45f, 1};
constexpr Color kTracer{1, 0.9f, 0.55f, 0.9f};

// Characters do not hide the monster from a soldier (another soldier, the monster's own limbs):
// only what stands still does.
bool is_character(const GameObject& obj) {
    if (obj.get_component<CharacterController>()) return true;
    for (const GameObject* o = &obj; o; o = o->parent())
        if (o->get_component<CharacterHealth>() || o->get_component<CharacterMotor>()) return true;
    return false;
}

float flat_length(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
}  // namespace

void SoldierAI::start() {
    GameObject& self = game_object();
    own_health_ = Ref<CharacterHealth>(self.get_component<CharacterHealth>());
    own_motor_ = Ref<CharacterMotor>(self.get_component<CharacterMotor>());
    home_ = cover_ = self.position();
    // From its post, so the same soldier takes the same stretch every run.
    stagger_ = std::fmod(std::fabs(home_.x * 0.37f + home_.z * 0.61f), 1.0f) * 2.0f - 1.0f;
}

bool SoldierAI::find_target() {
    const Ticks now = time::ticks();
    if (now < next_search_) return false;
    next_search_ = now + to_ticks(kSearchEvery);
    Vec3 here = game_object().position();
    GameObject* best = nullptr;
    float best_d = 0;
    for (GameObject* o : scene::find_with_tag(targetTag)) {
        const auto* h = hit_target(*o).get_component<CharacterHealth>();
        const auto* m = o->get_component<CharacterMotor>();
        if ((h && !h->is_alive()) || (m && m->is_dead())) continue;
        float d = distance(o->position(), here);
        if (!best || d < best_d) {
            best = o;
            best_d = d;
        }
    }
    if (!best) return false;
    target_ = Ref<GameObject>(best);
    target_health_ = Ref<CharacterHealth>(hit_target(*best).get_component<CharacterHealth>());
    target_motor_ = Ref<CharacterMotor>(best->get_component<CharacterMotor>());
    return true;
}

bool SoldierAI::usable(const GameObject& t) const {
    if (!t.active_in_hierarchy() || !t.compare_tag(targetTag)) return false;
    const CharacterHealth* h = target_health_.get();
    const CharacterMotor* m = target_motor_.get();
    return !(h && !h->is_alive()) && !(m && m->is_dead());
}

// The middle of the target's body: its collider's centre, or its feet raised to a soldier's eyes.
Vec3 SoldierAI::aim_point(GameObject& t) const {
    float h = eyeHeight;
    if (const Collider* c = t.get_component<Collider>()) h = c->center.y * t.lossy_scale().y;
    return t.position() + kUp * h;
}

bool SoldierAI::line_of_sight(GameObject& t, Vec3 feet) const {
    Vec3 eye = feet + kUp * eyeHeight;
    Vec3 ray = aim_point(t) - eye;
    float len = ray.length();
    if (len < 1e-3f) return true;
    Vec3 dir = ray / len;
    float travelled = 0;
    for (int i = 0; i < 8; ++i) {
        RaycastHit hit;
        if (!physics::raycast(eye + dir * travelled, dir, len - travelled, &hit)) return true;
        const Collider* c = hit.collider.get();
        if (!c) return true;
        const GameObject& o = c->game_object();
        if (is_within(o, t)) return true;
        if (!is_character(o)) return false;
        // Past the soldier itself or a comrade, and on.
        travelled += hit.distance + 0.05f;
    }
    return true;
}

// A place beside a building near its post, on the side that still looks at the monster, other
// than where it stands: the nearest such, or false when there is none.
bool SoldierAI::pick_cover(GameObject& target) {
    if (!own_motor_) return false;
    const Vec3 threat = target.position();
    Vec3 here = game_object().position();
    bool found = false;
    float best = 0;
    for (Collider* c : physics::overlap_sphere(home_, coverSearch)) {
        if (c->isTrigger || c->shape != "box") continue;
        const GameObject& o = c->game_object();
        if (is_character(o)) continue;
        Vec3 scale = o.lossy_scale();
        Vec3 half = c->size.scaled(scale) * 0.5f;
        half = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
        // Too low to hide behind, or the ground itself.
        if (half.y < 1 || std::max(half.x, half.z) > 20) continue;
        Vec3 centre = o.position() + o.rotation().rotate(c->center.scaled(scale));
        Vec3 to_threat = threat - centre;
        to_threat.y = 0;
        if (flat_length(to_threat) < 1e-3f) continue;
        to_threat = to_threat.normalized();
        Vec3 side{to_threat.z, 0, -to_threat.x};
        float out = std::max(half.x, half.z) + kCoverGap;
        for (float s : {-1.0f, 1.0f}) {
            // Each soldier keeps to its own stretch of the side, so comrades do not share a spot.
            Vec3 spot = centre + side * (s * out) - to_threat * (0.5f + stagger_);
            spot.y = here.y;
            float d = flat_length(spot - here);
            if (d < 2.5f || flat_length(spot - home_) > coverSearch) continue;
            if (found && d >= best) continue;
            // Cover it could not shoot from is no use to it.
            if (!line_of_sight(target, spot)) continue;
            {
                found = true;
                best = d;
                cover_ = spot;
            }
        }
    }
    if (found) return true;
    // No cover sees it: into the open, on a ring around the monster, the nearest place that does.
    const float ring = std::min(range * 0.6f, 14.0f);
    for (int i = 0; i < 8; ++i) {
        float a = (static_cast<float>(i) + 0.5f * stagger_) * 0.7853982f;
        Vec3 spot = threat + Vec3{std::cos(a), 0, std::sin(a)} * ring;
        spot.y = here.y;
        float d = flat_length(spot - here);
        if (d < 2.5f || flat_length(spot - home_) > coverSearch + ring) continue;
        if (found && d >= best) continue;
        if (!line_of_sight(target, spot)) continue;
        found = true;
        best = d;
        cover_ = spot;
    }
    return found;
}

// Onto its back, the way a killed one goes: it stays down, and whatever it was doing ends there.
void SoldierAI::fall() {
    if (fallen_) return;
    GameObject& self = game_object();
    if (!down_) {
        down_ = true;
        engaged_ = seen_ = moving_ = false;
        stand_ = self.rotation();
    }
    fall_angle_ = std::min(90.0f, fall_angle_ + kFallSpeed * time::delta());
    self.set_rotation(stand_ * Quat::angle_axis(-fall_angle_, {1, 0, 0}));
    fallen_ = fall_angle_ >= 90;
}

void SoldierAI::fire(GameObject& target) {
    GameObject& self = game_object();
    ++shots_;
    shot_frame_ = time::frame_count();
    shot_from_ = self.position() + kUp * (eyeHeight - 0.3f) + self.forward() * 0.7f;
    // Shots spread a little about the body's middle, the same way every run.
    float spread = static_cast<float>(shots_ * 7 % 5 - 2) * 0.35f;
    shot_to_ = aim_point(target) + self.right() * spread + kUp * (spread * 0.5f);
    if (ParticleSystem* m = muzzle.get()) {
        m->emit_at(shot_from_, 6, kFlash);
        m->emit_line(shot_from_, shot_to_, 0.18f, kTracer);
    }
    if (CharacterHealth* h = target_health_.get()) h->apply_damage(damage);
}

void SoldierAI::update() {
    const CharacterHealth* own_h = own_health_.get();
    const CharacterMotor* own_m = own_motor_.get();
    // A blow from a monster knocks a soldier down whether or not it kills it.
    if (down_ || (own_h && (!own_h->is_alive() || own_h->hits_taken() > 0)) || (own_m && own_m->is_dead())) {
        fall();
        return;
    }
    // The monster is kept from frame to frame, its distance checked first, and it is looked for
    // again only once it is gone, or near but hidden or dead: a soldier far from it pays one
    // handle read and one distance check a frame.
    GameObject& self = game_object();
    GameObject* t = target_.get();
    if (!t && !find_target()) {
        engaged_ = seen_ = false;
        return;
    }
    t = target_.get();
    const Ticks now = time::ticks();
    // Far beyond range it cannot be in range before the next look, however it comes.
    if (now < next_range_check_ && !engaged_) return;
    const float range_sq = range * range;
    Vec3 gap = t->position() - self.position();
    if (float d2 = dot(gap, gap); d2 > range_sq) {
        engaged_ = seen_ = false;
        if (d2 > (range + kFarMargin) * (range + kFarMargin)) next_range_check_ = now + to_ticks(kFarLookEvery);
        return;
    }
    if (!usable(*t)) {
        if (!find_target() || !usable(*target_.get())) {
            engaged_ = seen_ = false;
            return;
        }
        t = target_.get();
        gap = t->position() - self.position();
        if (dot(gap, gap) > range_sq) {
            engaged_ = seen_ = false;
            return;
        }
    }
    const Ticks reaction = std::max<Ticks>(to_ticks(reactionTime), 0);
    if (!engaged_) {
        engaged_ = true;
        next_look_ = now;
        seen_since_ = now;
    }
    if (now >= next_look_) {
        bool sees = line_of_sight(*t, self.position());
        // Seen afresh: the first shot comes a reaction time later, not at once.
        if (sees && !seen_) next_shot_ = std::max(next_shot_, now + reaction);
        if (sees || !seen_since_) seen_since_ = now;
        seen_ = sees;
        // Hidden from it too long where it stands (the monster went round a building): to cover
        // that sees it, or back to its post.
        if (!sees && !moving_ && now - seen_since_ >= to_ticks(kBlindLimit)) {
            if (!pick_cover(*t)) cover_ = home_;
            moving_ = flat_length(cover_ - self.position()) > 0.3f;
            move_until_ = now + to_ticks(kRunLimit);
            seen_since_ = now;
        }
        next_look_ = now + to_ticks(kLookEvery);
    }
    Vec3 here = self.position();
    if (moving_) {
        // Sideways to the next cover, facing the monster and still firing: a run costs no shots.
        Vec3 to = cover_ - here;
        to.y = 0;
        float left = flat_length(to);
        const CharacterMotor* m = own_motor_.get();
        float step = (m ? m->moveSpeed : 0) * time::delta();
        if (left > 1e-3f && step > 0 && now < move_until_) {
            self.set_position(here + to * (std::min(step, left) / left));
        } else {
            moving_ = false;
            shots_here_ = 0;
        }
    }
    turn_towards(self, t->position() - here, turnSpeed * time::delta());
    if (!seen_ || now < next_shot_) return;
    next_shot_ += std::max<Ticks>(to_ticks(fireInterval), 1);
    fire(*t);
    if (!moving_ && burst > 0 && ++shots_here_ >= burst && pick_cover(*t)) {
        moving_ = true;
        move_until_ = now + to_ticks(kRunLimit);
    }
}

void SoldierAI::reflect(TypeBuilder<SoldierAI>& t) {
    t.field("range", &SoldierAI::range)
        .field("fireInterval", &SoldierAI::fireInterval)
        .field("damage", &SoldierAI::damage)
        .field("turnSpeed", &SoldierAI::turnSpeed)
        .field("targetTag", &SoldierAI::targetTag)
        .field("reactionTime", &SoldierAI::reactionTime)
        .field("burst", &SoldierAI::burst)
        .field("coverSearch", &SoldierAI::coverSearch)
        .field("eyeHeight", &SoldierAI::eyeHeight)
        .field("muzzle", &SoldierAI::muzzle)
        .property("hasTarget", &SoldierAI::has_target)
        .property("seesTarget", &SoldierAI::sees_target)
        .property("isMoving", &SoldierAI::is_moving)
        .property("isDown", &SoldierAI::is_down)
        .property("shotsFired", &SoldierAI::shots_fired);
}
GS_REGISTER(SoldierAI)

}  // namespace gs
