// The third-person camera that follows the monster.
#include "kits/character/common.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

using namespace character_kit;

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
    cam.look_at(pos + Vec3{0, lookHeight, 0});
}

void ThirdPersonCamera::reflect(TypeBuilder<ThirdPersonCamera>& t) {
    t.field("target", &ThirdPersonCamera::target)
        .field("distance", &ThirdPersonCamera::distance)
        .field("height", &ThirdPersonCamera::height)
        .field("smoothing", &ThirdPersonCamera::smoothing)
        .field("lookHeight", &ThirdPersonCamera::lookHeight);
}
GS_REGISTER(ThirdPersonCamera)

}  // namespace gs
