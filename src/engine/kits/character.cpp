// The character kit: motor, health, melee weapon, soldier AI, health bar and third-person camera.
#include "platform/kits/character.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

namespace {
constexpr float kDegrees = 180.0f / 3.14159265358979f;

// Heading about the vertical axis, degrees: 0 along +z, 90 along +x.
float yaw_of(Vec3 dir) { return std::atan2(dir.x, dir.z) * kDegrees; }

// Turns `obj` about the vertical axis towards `dir` by at most `max_degrees`. Characters stay
// upright, so the new rotation is a pure heading.
void turn_towards(GameObject& obj, Vec3 dir, float max_degrees) {
    if (dir.x * dir.x + dir.z * dir.z < 1e-12f) return;
    float current = yaw_of(obj.forward());
    float wanted = yaw_of(dir);
    float diff = std::remainder(wanted - current, 360.0f);
    float step = std::clamp(diff, -max_degrees, max_degrees);
    // Already facing that way: leave the transform alone, so that physics sees it at rest.
    if (std::fabs(step) < 1e-3f) return;
    obj.set_rotation(Quat::angle_axis(current + step, {0, 1, 0}));
}

// A scaled wait given in ticks, so that differences of float durations stay exact (a tick count
// survives the trip through seconds: its shortest decimal reads back to the same count).
auto wait_ticks(Ticks t) { return seconds(to_seconds(std::max<Ticks>(t, 0))); }

// The object a hit or a shot lands on: the nearest object, from `obj` up, that has a health
// component (a limb's collider hits its character), else `obj` itself.
GameObject& hit_target(GameObject& obj) {
    for (GameObject* o = &obj; o; o = o->parent())
        if (o->get_component<CharacterHealth>()) return *o;
    return obj;
}

bool shielded(const GameObject& obj) {
    auto* s = obj.get_component<Shield>();
    return s && s->enabled();
}

bool is_within(const GameObject& obj, const GameObject& root) {
    for (const GameObject* o = &obj; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// Hooks are plain function pointers registered at start-up; registering one twice keeps one
// entry, so a test fixture may register its recorder in every SetUp.
template <class Hook>
void add_once(std::vector<Hook>& hooks, Hook h) {
    if (h && std::find(hooks.begin(), hooks.end(), h) == hooks.end()) hooks.push_back(h);
}
std::vector<CharacterHealth::DamageHook>& damage_hooks() {
    static std::vector<CharacterHealth::DamageHook> h;
    return h;
}
std::vector<CharacterHealth::ChangedHook>& changed_hooks() {
    static std::vector<CharacterHealth::ChangedHook> h;
    return h;
}
std::vector<MeleeWeapon::ContactHook>& contact_hooks() {
    static std::vector<MeleeWeapon::ContactHook> h;
    return h;
}
}  // namespace

// ---- motor ------------------------------------------------------------------------------------

void CharacterMotor::set_move(float x, float y) {
    move_x_ = x;
    move_y_ = y;
}

void CharacterMotor::update() {
    float x = move_x_, y = move_y_;
    move_x_ = move_y_ = 0;  // set_move holds for one frame: whoever steers calls it every frame
    if (playerControlled) {
        x = input::axis(horizontalAxis);
        y = input::axis(verticalAxis);
    }
    // A dead character no longer walks or turns, but one with a controller still falls.
    Vec3 dir = dead_ ? Vec3{} : Vec3{x, 0, y};
    if (float len = dir.length(); len > 1) dir = dir / len;
    float dt = time::delta();
    Vec3 motion = dir * (moveSpeed * dt);
    GameObject& obj = game_object();
    if (auto* cc = obj.get_component<CharacterController>(); cc && cc->is_active_and_enabled()) {
        // Gravity builds up while airborne and is reset by standing, so a walk over an edge
        // falls and a walk on flat ground keeps pressing onto it.
        fall_speed_ += physics::gravity().y * dt;
        motion.y = fall_speed_ * dt;
        cc->move(motion);
        if (cc->is_grounded()) fall_speed_ = 0;
    } else if (dir.x != 0 || dir.z != 0) {
        obj.set_position(obj.position() + motion);
    }
    turn_towards(obj, dir, turnSpeed * dt);
}

MeleeWeapon* CharacterMotor::find_weapon() {
    if (weapon.unset())
        if (auto found = game_object().get_components_in_children<MeleeWeapon>(true); !found.empty())
            weapon = Ref<MeleeWeapon>(found.front());
    return weapon.get();
}

bool CharacterMotor::attack() {
    if (dead_ || attacking_ || !game_object().active_in_hierarchy()) return false;
    attacking_ = true;
    if (auto* anim = game_object().get_component<Animator>()) anim->set_trigger("Attack");
    if (MeleeWeapon* w = find_weapon()) w->begin_attack();
    attack_id_ = start_routine(attack_routine());
    return true;
}

Routine CharacterMotor::attack_routine() {
    // The three marks are measured from the attack's start in ticks, so the scan opens and closes
    // on the frames the durations name, whatever their float rounding.
    Ticks open = std::max<Ticks>(to_ticks(scanStart), 0);
    Ticks close = std::max(to_ticks(scanEnd), open);
    Ticks end = std::max(to_ticks(attackDuration), close);
    if (open > 0) co_await wait_ticks(open);
    if (MeleeWeapon* w = weapon.get()) w->begin_scan();
    co_await wait_ticks(close - open);
    if (MeleeWeapon* w = weapon.get()) w->end_scan();
    if (end > close) co_await wait_ticks(end - close);
    attacking_ = false;
    attack_id_ = {};
}

void CharacterMotor::end_attack() {
    if (!attacking_) return;
    attacking_ = false;
    stop_routine(attack_id_);
    attack_id_ = {};
    if (MeleeWeapon* w = weapon.get()) w->end_scan();
}

void CharacterMotor::on_disable() { end_attack(); }

void CharacterMotor::die() {
    if (dead_) return;
    dead_ = true;
    end_attack();
    if (auto* anim = game_object().get_component<Animator>()) anim->set_trigger("Die");
    log::info(game_object().name(), " died");
}

void CharacterMotor::reflect(TypeBuilder<CharacterMotor>& t) {
    t.field("moveSpeed", &CharacterMotor::moveSpeed)
        .field("turnSpeed", &CharacterMotor::turnSpeed)
        .field("playerControlled", &CharacterMotor::playerControlled)
        .field("horizontalAxis", &CharacterMotor::horizontalAxis)
        .field("verticalAxis", &CharacterMotor::verticalAxis)
        .field("weapon", &CharacterMotor::weapon)
        .field("attackDuration", &CharacterMotor::attackDuration)
        .field("scanStart", &CharacterMotor::scanStart)
        .field("scanEnd", &CharacterMotor::scanEnd)
        .property("isDead", &CharacterMotor::is_dead)
        .property("isAttacking", &CharacterMotor::is_attacking)
        .op("Attack", &CharacterMotor::attack)
        .op("Die", &CharacterMotor::die);
}
GS_REGISTER(CharacterMotor)

// ---- health -----------------------------------------------------------------------------------

void CharacterHealth::add_damage_hook(DamageHook hook) { add_once(damage_hooks(), hook); }
void CharacterHealth::add_changed_hook(ChangedHook hook) { add_once(changed_hooks(), hook); }

void CharacterHealth::awake() {
    find_motor();
    last_notified_ = currentHealth;
}

// Also looked up late: code that builds a character may add the motor after the health.
CharacterMotor* CharacterHealth::find_motor() {
    if (motor.unset()) motor = Ref<CharacterMotor>(game_object().get_component<CharacterMotor>());
    return motor.get();
}

void CharacterHealth::apply_damage(float amount) {
    if (currentHealth <= 0 || !takesDamage) return;
    currentHealth = std::clamp(currentHealth - damageMultiplier * amount, 0.0f, maxHealth);
    bool died = currentHealth <= 0;
    if (died)
        if (CharacterMotor* m = find_motor()) m->die();
    // By index: a hook may register another hook.
    auto& hooks = damage_hooks();
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i](*this, amount, died);
}

void CharacterHealth::heal(float amount) {
    if (currentHealth <= 0 || amount <= 0) return;
    currentHealth = std::clamp(currentHealth + amount, 0.0f, maxHealth);
}

void CharacterHealth::update() {
    if (currentHealth > 0) {
        currentHealth = std::clamp(currentHealth + regenerationRate * time::delta(), 0.0f, maxHealth);
        // A draining rate (a negative regeneration) kills like damage does.
        if (currentHealth <= 0)
            if (CharacterMotor* m = find_motor()) m->die();
    }
    if (currentHealth != last_notified_) {
        float previous = last_notified_;
        last_notified_ = currentHealth;
        auto& hooks = changed_hooks();
        for (size_t i = 0; i < hooks.size(); ++i) hooks[i](*this, previous);
    }
}

void CharacterHealth::reflect(TypeBuilder<CharacterHealth>& t) {
    t.field("currentHealth", &CharacterHealth::currentHealth)
        .field("maxHealth", &CharacterHealth::maxHealth)
        .field("regenerationRate", &CharacterHealth::regenerationRate)
        .field("damageMultiplier", &CharacterHealth::damageMultiplier)
        .field("takesDamage", &CharacterHealth::takesDamage)
        .field("motor", &CharacterHealth::motor)
        .property("isAlive", &CharacterHealth::is_alive)
        .op("ApplyDamage", &CharacterHealth::apply_damage)
        .op("Heal", &CharacterHealth::heal);
}
GS_REGISTER(CharacterHealth)

GS_REGISTER(Shield)

// ---- melee weapon -----------------------------------------------------------------------------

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

// ---- soldier AI -------------------------------------------------------------------------------

namespace {
bool is_down(const GameObject& obj) {
    auto* h = obj.get_component<CharacterHealth>();
    auto* m = obj.get_component<CharacterMotor>();
    return (h && !h->is_alive()) || (m && m->is_dead());
}
}  // namespace

bool SoldierAI::can_engage(const GameObject& target) const {
    return target.active_in_hierarchy() && target.compare_tag(targetTag) && !is_down(target) &&
           distance(target.position(), game_object().position()) <= range;
}

void SoldierAI::update() {
    GameObject& self = game_object();
    if (is_down(self)) {
        target_ = {};
        return;
    }
    GameObject* target = target_.get();
    if (target && !can_engage(*target)) {
        target_ = {};
        target = nullptr;
    }
    if (!target) {
        Vec3 here = self.position();
        float best = 0;
        for (GameObject* o : scene::find_with_tag(targetTag)) {
            if (!can_engage(*o)) continue;
            float d = distance(o->position(), here);
            if (!target || d < best) {
                target = o;
                best = d;
            }
        }
        if (!target) return;
        target_ = Ref<GameObject>(target);
        // The first shot comes one interval after the target is noticed, not at once.
        next_shot_ = time::ticks() + to_ticks(fireInterval);
    }
    turn_towards(self, target->position() - self.position(), turnSpeed * time::delta());
    if (time::ticks() < next_shot_) return;
    next_shot_ += std::max<Ticks>(to_ticks(fireInterval), 1);
    ++shots_;
    if (auto* health = hit_target(*target).get_component<CharacterHealth>()) health->apply_damage(damage);
}

void SoldierAI::reflect(TypeBuilder<SoldierAI>& t) {
    t.field("range", &SoldierAI::range)
        .field("fireInterval", &SoldierAI::fireInterval)
        .field("damage", &SoldierAI::damage)
        .field("turnSpeed", &SoldierAI::turnSpeed)
        .field("targetTag", &SoldierAI::targetTag)
        .property("hasTarget", &SoldierAI::has_target)
        .property("shotsFired", &SoldierAI::shots_fired);
}
GS_REGISTER(SoldierAI)

// ---- health bar -------------------------------------------------------------------------------

namespace {
// Class-wide, yet safe across engines: a new engine's handles never match an old one's.
Ref<HealthBar> g_health_bar;
}  // namespace

HealthBar* HealthBar::instance() { return g_health_bar.get(); }
void HealthBar::awake() { g_health_bar = Ref<HealthBar>(this); }
void HealthBar::on_destroy() {
    if (g_health_bar.get() == this) g_health_bar = {};
}

void HealthBar::late_update() {
    GameObject* t = target.get();
    Component* f = fill.get();
    if (!t || !f || !type_is(f->type(), type_of<Image>())) return;
    auto* health = t->get_component<CharacterHealth>();
    if (!health || health->maxHealth <= 0) return;
    // A pickup may push health past the maximum for a frame; the bar never overfills.
    static_cast<Image*>(f)->fillAmount = std::clamp(health->currentHealth / health->maxHealth, 0.0f, 1.0f);
}

void HealthBar::reflect(TypeBuilder<HealthBar>& t) {
    t.field("target", &HealthBar::target).field("fill", &HealthBar::fill);
}
GS_REGISTER(HealthBar)

// ---- third-person camera ----------------------------------------------------------------------

void ThirdPersonCamera::late_update() {
    CharacterMotor* m = target.get();
    if (!m) return;
    GameObject& t = m->game_object();
    GameObject& cam = game_object();
    Vec3 pos = t.position();
    Vec3 wanted = pos - t.forward() * distance + Vec3{0, 1, 0} * height;
    float blend = smoothing <= 0 ? 1.0f : 1.0f - std::exp(-smoothing * time::delta());
    Vec3 from = cam.position();
    cam.set_position(from + (wanted - from) * blend);
    cam.look_at(pos + Vec3{0, 1.5f, 0});
}

void ThirdPersonCamera::reflect(TypeBuilder<ThirdPersonCamera>& t) {
    t.field("target", &ThirdPersonCamera::target)
        .field("distance", &ThirdPersonCamera::distance)
        .field("height", &ThirdPersonCamera::height)
        .field("smoothing", &ThirdPersonCamera::smoothing);
}
GS_REGISTER(ThirdPersonCamera)

}  // namespace gs
