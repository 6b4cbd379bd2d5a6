#pragma once
// The character kit: motor, health, melee weapon, soldier AI, health bar display and third-person
// camera. Games extend the health component's damage and the weapon's trigger contacts through
// hooks rather than by editing the kit.
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/render.h"

namespace gs {

class MeleeWeapon;

/// Moves a character from stick axes (through its CharacterController when it has one), turns it
/// towards where it walks, plays attacks (which open its melee weapon's scan windows) and dies.
/// The stick is read against a view: its up walks along the view's forward flattened onto the
/// ground, its right along the view's right. The camera following the character sets that view
/// every frame; until one does, up is world +z and right world +x.
class CharacterMotor : public Component {
public:
    float moveSpeed = 6.0f;    // m/s at full stick
    float turnSpeed = 360.0f;  // degrees per second
    /// Input axes read each frame when `playerControlled` (the monster): "Horizontal", "Vertical".
    bool playerControlled = false;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    /// Unset: the first melee weapon on this object or below it.
    Ref<MeleeWeapon> weapon;
    float attackDuration = 0.6f;  // seconds an attack lasts
    float scanStart = 0.15f;      // seconds into the attack when the weapon starts scanning
    float scanEnd = 0.45f;        // ... and stops

    /// Walks with a stick direction (x right, y forward; length up to 1) for this frame, read
    /// against the view like the axes.
    void set_move(float x, float y);
    /// The direction the stick's up stands for from now on; only its ground part counts, and one
    /// with none (looking straight down) keeps the view there was.
    void set_view_forward(Vec3 forward);
    /// The stick's up as a unit ground direction.
    Vec3 view_forward() const { return view_forward_; }
    /// The world ground direction (length up to 1) that a stick deflection walks along.
    Vec3 stick_to_world(float x, float y) const;
    /// Starts an attack unless one runs or the character is dead; false when refused.
    bool attack();
    void Attack() { attack(); }
    bool is_attacking() const { return attacking_; }
    /// The character dies: it stops moving and attacking.
    void die();
    bool is_dead() const { return dead_; }
    void update();
    /// Deactivation cuts a running attack short (its scan window closes).
    void on_disable() override;
    static void reflect(TypeBuilder<CharacterMotor>& t);

private:
    Routine attack_routine();
    void end_attack();
    MeleeWeapon* find_weapon();
    CharacterController* controller();
    Ref<CharacterController> controller_;
    size_t components_seen_ = 0;
    bool dead_ = false;
    bool attacking_ = false;
    RoutineId attack_id_;
    float move_x_ = 0, move_y_ = 0;
    float fall_speed_ = 0;  // m/s, while moving through a CharacterController
    Vec3 view_forward_{0, 0, 1};
};

/// Current and maximum health with regeneration.
class CharacterHealth : public Component {
public:
    float currentHealth = 100;
    float maxHealth = 100;
    float regenerationRate = 0;  // health per second, applied every frame while alive
    float damageMultiplier = 1;
    bool takesDamage = true;
    Ref<CharacterMotor> motor;

    /// Game extension run at the end of apply_damage when the call was not ignored;
    /// `died` is true when this call brought health to 0.
    using DamageHook = void (*)(CharacterHealth& health, float amount, bool died);
    static void add_damage_hook(DamageHook hook);
    /// Notification when health differs from the value last notified (checked every frame).
    using ChangedHook = void (*)(CharacterHealth& health, float previous);
    static void add_changed_hook(ChangedHook hook);

    /// Ignored at or below 0 health or when takesDamage is off; otherwise health drops by
    /// damageMultiplier × amount (kept within 0 and maxHealth) and the motor dies at 0.
    void apply_damage(float amount);
    void heal(float amount);
    bool is_alive() const { return currentHealth > 0; }
    /// Blows that landed: calls of apply_damage that were not ignored, whatever they did to health.
    int hits_taken() const { return hits_; }
    void awake() override;
    void update();
    static void reflect(TypeBuilder<CharacterHealth>& t);

private:
    CharacterMotor* find_motor();
    float last_notified_ = 0;
    int hits_ = 0;
};

/// Marks a target whose hits the weapon stops at (its hit processing ends there), while enabled,
/// on the character or on the part of it that was touched.
class Shield : public Component {
public:
    static void reflect(TypeBuilder<Shield>&) {}
};

/// A trigger-collider weapon: while its wielder's attack scans, what it touches is hit, each target
/// at most once per scan.
class MeleeWeapon : public Component {
public:
    float damage = 20;
    /// Unset: the nearest motor on the weapon's object or above it. Contacts with the wielder's
    /// own object and its descendants are ignored.
    Ref<CharacterMotor> wielder;
    /// Effect shown while the weapon scans for hits (the game's wave effect).
    Ref<GameObject> Wave;
    /// The building the weapon last hit (kept for the game).
    Ref<Component> Explod_Object;

    /// Game extension run for every contact while scanning, before the kit's own hit processing.
    using ContactHook = void (*)(MeleeWeapon& weapon, Collider& other);
    static void add_contact_hook(ContactHook hook);

    void begin_attack();
    void begin_scan();
    void end_scan();
    bool is_scanning() const { return scanning_; }
    /// Targets hit during the current (or last) scan.
    const std::vector<Ref<GameObject>>& hit_this_scan() const { return hit_; }
    void on_trigger_enter(Collider& other) override;
    static void reflect(TypeBuilder<MeleeWeapon>& t);

private:
    GameObject* wielder_object();
    bool scanning_ = false;
    std::vector<Ref<GameObject>> hit_;
};

/// A soldier: notices the monster (tag "Player") within range, turns to it and, once it has seen
/// it for its reaction time, shoots it, with a flash at the muzzle and a tracer to where the shot
/// lands. After each burst it moves, still facing and firing, to fresh cover beside a building near
/// its post from which it can still see the monster. Struck at all, killed or not, it falls onto
/// its back and stays down: it no longer turns, moves or fires.
/// What stands between its eyes and the monster (a building, not a character) hides the monster.
class SoldierAI : public Component {
public:
    float range = 25;           // metres
    float fireInterval = 1.0f;  // seconds between shots
    float damage = 5;           // per shot
    float turnSpeed = 180;      // degrees per second
    std::string targetTag = "Player";
    float reactionTime = 0.4f;  // seconds from first seeing the monster to the first shot
    int burst = 3;              // shots from one place before moving to the next cover; 0 stays
    float coverSearch = 14;     // metres around its post that it looks for cover in
    float eyeHeight = 1.6f;     // metres: where it looks from and the muzzle's height
    /// Where the flash and the tracer are given off; unset, shots are not seen.
    Ref<ParticleSystem> muzzle;

    bool has_target() const { return static_cast<bool>(target_) && engaged_; }
    int shots_fired() const { return shots_; }
    /// The monster is in range and nothing stands in the way.
    bool sees_target() const { return seen_; }
    bool is_moving() const { return moving_; }
    /// Struck or killed: falling or lying on the ground.
    bool is_down() const { return down_; }
    /// Where the last shot went from and landed (world metres).
    Vec3 last_shot_from() const { return shot_from_; }
    Vec3 last_shot_to() const { return shot_to_; }
    /// The last shot was fired in this frame.
    bool fired_this_frame() const { return shot_frame_ == time::frame_count(); }
    void start() override;
    void update();
    /// One shot at the target: its damage, the muzzle flash and the tracer. The one place a shot
    /// happens.
    void fire(GameObject& target);
    static void reflect(TypeBuilder<SoldierAI>& t);

private:
    bool find_target();
    bool usable(const GameObject& t) const;
    bool line_of_sight(GameObject& t, Vec3 feet) const;
    Vec3 aim_point(GameObject& t) const;
    bool pick_cover(GameObject& target);
    void fall();
    // The monster and its parts, cached: a soldier far from it pays one distance check a frame.
    Ref<GameObject> target_;
    Ref<CharacterHealth> target_health_;
    Ref<CharacterMotor> target_motor_;
    Ref<CharacterHealth> own_health_;
    Ref<CharacterMotor> own_motor_;
    Ticks next_search_ = 0;       // with no monster in the scene, the next look for one
    Ticks next_look_ = 0;         // the next line-of-sight check
    Ticks next_range_check_ = 0;  // with the monster far out of range, the next look at its distance
    Ticks next_shot_ = 0;         // game time of the next shot at the current target
    Ticks move_until_ = 0;        // a run to cover gives up by then
    Ticks seen_since_ = 0;        // last time it saw the monster (or began to look for it)
    float stagger_ = 0;           // metres, -1..1: where along a building's side it takes cover
    bool engaged_ = false, seen_ = false, moving_ = false, down_ = false, fallen_ = false;
    int shots_ = 0, shots_here_ = 0;
    int64_t shot_frame_ = -1;
    float fall_angle_ = 0;  // degrees tipped over so far
    Vec3 home_{}, cover_{}, shot_from_{}, shot_to_{};
    Quat stand_{};  // its heading when it fell
};

/// Shows a target's health; one registered instance per scene. Each hit washes the screen's edges
/// with `hurtColor`, more for a harder hit, fading within a second; below `lowHealth` of the
/// maximum the edges and the fill beat like a pulse until health comes back.
class HealthBar : public Component {
public:
    Ref<GameObject> target;
    /// Fill image showing current / maximum health (optional).
    Ref<Component> fill;
    Color hurtColor{0.85f, 0.05f, 0.02f, 0.6f};  // alpha: the edge's strength at its strongest
    float lowHealth = 0.25f;                     // share of the maximum
    /// The registered instance, or nullptr.
    static HealthBar* instance();
    /// How strongly the edges show now (0..1).
    float edge_strength() const { return edge_; }
    bool is_pulsing() const { return pulsing_; }
    void awake() override;
    void on_disable() override;
    void on_destroy() override;
    void late_update();
    static void reflect(TypeBuilder<HealthBar>& t);

private:
    void show_edges(float strength);
    Ref<GameObject> watched_;  // whose health `last_` is
    float last_ = -1;
    float flush_ = 0;  // the hurt wash, 0..1
    float edge_ = 0;
    bool pulsing_ = false;
    Color fill_color_{};
    bool fill_kept_ = false;
};

/// Follows a target motor from behind and above, on a leash: it trails `distance` behind the way
/// the target went (behind its facing when it first takes it), so walking away from it swings it in
/// behind and walking towards it backs it off without turning it. It never stands inside a solid
/// collider: it is pulled in along its ray from the point it looks at, at once, and eases back out.
/// Each frame it hands the target its forward, so the target's stick is read against this view.
class ThirdPersonCamera : public Component {
public:
    Ref<CharacterMotor> target;
    float distance = 8.0f;
    float height = 4.0f;
    float smoothing = 8.0f;  // 1/s; 0 snaps
    /// 1/s the leash turns toward behind the target's facing while it walks (not towards the
    /// camera); 0 leaves it to the leash alone.
    float headingSmoothing = 2.0f;
    /// Degrees a second the heading turns the leash at most: steering sideways spins the monster,
    /// the view after it and the stick's sideways with the view, and unbounded that circle ran at
    /// 200 degrees a second, too fast to aim at a base with.
    float headingTurnRate = 90.0f;
    float lookHeight = 1.5f;  // metres above the target's feet that the camera looks at
    /// Metres round the point it looks at that are the target's own: small scenery between the
    /// camera and that is left out of the picture, so a tree never hides the target.
    float sightRadius = 3.0f;
    /// Room kept between the camera and a wall: more than its near plane reaches out to the side.
    float wallMargin = 0.75f;
    /// Takes a new target (a replaced character) and hands it the view at once, so that its first
    /// steps, before this camera's next frame, are read against the view the player sees.
    void follow(CharacterMotor* motor);
    /// Shakes the view by up to `metres`, dying away over `seconds` (a stomp, a blast, a building
    /// coming down). A stronger shake takes over a weaker one. It only moves the camera, never
    /// into a wall, and never turns it: the target's stick still reads the same view.
    void shake(float metres, float seconds = 0.6f);
    /// How far the shake moves the camera at most right now, metres.
    float shake_strength() const { return shake_; }
    void late_update();
    static void reflect(TypeBuilder<ThirdPersonCamera>& t);

private:
    float clear_distance(Vec3 pivot, Vec3 dir, float wanted) const;
    void apply_shake(Vec3 pivot);
    float shake_ = 0;       // metres
    float shake_rate_ = 0;  // 1/s it dies away at
    bool placed_ = false;
    Vec3 free_{};     // where it would stand with no wall in the way
    Vec3 last_{};     // where the target stood last frame
    float pull_ = 0;  // metres it stands nearer the pivot than free_, for a wall; eases back to 0
};

}  // namespace gs
