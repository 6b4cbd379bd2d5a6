/*
 * Turns input axes and keys into CharacterController moves, and starts particle effects. Both
 * movers follow the same path each frame: free the cursor if L was pressed, find the controller,
 * build a movement in the object's own frame, rotate it into the world and pass it on as a
 * distance. The walker also has a climbing flag, set and cleared by the ladder triggers and read
 * by its next update.
 */
#include "game/controls/Movement.h"

#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"

namespace gs {

namespace {
constexpr int kPlayerLayer = 20;
constexpr std::string_view kLadderTag = "Ladder";

// A mover without its controller says so once rather than every frame.
CharacterController* controller_of(Component& c, bool& said) {
    // Looked up on each call, so a controller added later is picked up. The flag belongs to the
    // calling component, so each mover gives its own warning.
    auto* cc = c.game_object().get_component<CharacterController>();
    if (!cc && !said) {
        said = true;
        log::warning(c.type().name, " on ", c.game_object().path(), " has no CharacterController to move");
    }
    return cc;
}

void release_cursor_on_l() {
    if (input::key_down("L")) input::set_cursor_lock(input::CursorLock::None);
}
}  // namespace

void PlayerController::start() {
    // Replaces whatever layer the scene gave the object.
    game_object().set_layer(kPlayerLayer);
    input::set_cursor_lock(input::CursorLock::None);
}

void PlayerController::update() {
    release_cursor_on_l();
    CharacterController* cc = controller_of(*this, missing_said_);
    if (!cc) return;
    const float dt = time::delta();
    const float h = input::axis("Horizontal"), v = input::axis("Vertical");
    const Quat turn = game_object().rotation();
    if (!climbing) {
        moveDirection = turn.rotate({h, 0, v}) * speed;
        // Rebuilt every frame: the fall is gravity × dt each frame and never builds up.
        if (!cc->is_grounded()) moveDirection.y -= gravity * dt;
    } else {
        // The vertical axis moves along the object's up instead of ahead. No gravity is applied
        // here, so with both axes at rest the climber stays where it is.
        moveDirection = turn.rotate({h, v, 0}) * speed;
    }
    // moveDirection is a velocity, so dt enters again here: in the air, gravity 500 at dt 0.02
    // gives 10 metres per second down, or 0.2 metres this frame.
    cc->move(moveDirection * dt);
}

void PlayerController::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag(kLadderTag)) climbing = true;
}

void PlayerController::on_trigger_exit(Collider& other) {
    if (other.game_object().compare_tag(kLadderTag)) climbing = false;
}

void PlayerController::reflect(TypeBuilder<PlayerController>& t) {
    t.field("speed", &PlayerController::speed)
        .field("gravity", &PlayerController::gravity)
        .state("moveDirection", &PlayerController::moveDirection)
        .state("climbing", &PlayerController::climbing);
}
GS_REGISTER(PlayerController)

void FlyingPlayerController::start() { input::set_cursor_lock(input::CursorLock::None); }

void FlyingPlayerController::update() {
    release_cursor_on_l();
    CharacterController* cc = controller_of(*this, missing_said_);
    if (!cc) return;
    // Already a distance for this frame, so the move below takes no further dt: 40 at dt 0.02 is
    // 0.8 metres. E and Q held together cancel out.
    const float step = moveSpeed * time::delta();
    float rise = input::key("E") ? step : 0;
    if (input::key("Q")) rise -= step;
    Vec3 local{input::axis("Horizontal") * step, rise, input::axis("Vertical") * step};
    cc->move(game_object().rotation().rotate(local));
}

void FlyingPlayerController::reflect(TypeBuilder<FlyingPlayerController>& t) {
    t.field("moveSpeed", &FlyingPlayerController::moveSpeed);
}
GS_REGISTER(FlyingPlayerController)

void play_with_children(ParticleSystem& root) {
    for (ParticleSystem* p : root.game_object().get_components_in_children<ParticleSystem>(true)) p->play();
}

void PlayEffect::awake() {
    if (ParticleSystem* p = thisEffect.get()) play_with_children(*p);
    else log::warning("PlayEffect on ", game_object().path(), " has no effect to play");
}

void PlayEffect::reflect(TypeBuilder<PlayEffect>& t) { t.field("thisEffect", &PlayEffect::thisEffect); }
GS_REGISTER(PlayEffect)

}  // namespace gs
