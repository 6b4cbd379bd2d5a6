/*
 * Places the view on the line from its parent to `offset`, as far out as the walls allow. Each
 * late update casts a ray to find the nearest wall, then steps back from walls still touching a
 * sphere of radius `margin`. What remains of the distance scales `offset`, so the direction never
 * changes.
 */
#include "game/controls/ClearView.h"

#include <algorithm>

#include "platform/physics.h"
#include "platform/scene.h"

namespace gs {

namespace {
constexpr int kMaxRayHits = 8;  // ray passes through at most this many capsules before it gives up
constexpr float kPullStep = 0.1f;

bool is_wall(const Collider& c) { return !c.isTrigger && !c.game_object().get_component<CharacterController>(); }

bool wall_overlaps(Vec3 at, float radius) {
    for (Collider* c : physics::overlap_sphere(at, radius))
        if (c->is_active_and_enabled() && is_wall(*c)) return true;
    return false;
}
}  // namespace

void ClearView::late_update() {
    GameObject& self = game_object();
    GameObject* head = self.parent();
    if (!head) return;
    Vec3 from = head->position();
    Vec3 wanted = head->rotation().rotate(offset);
    float length = wanted.length();
    if (length < 1e-4f) {
        self.set_local_position({});
        return;
    }
    Vec3 dir = wanted / length;
    float m = std::max(margin, 0.0f);
    float allowed = length;
    float travelled = 0;
    for (int i = 0; i < kMaxRayHits; ++i) {
        RaycastHit hit;
        // The ray runs `margin` past the wanted spot: at length 3 and margin 0.5, a wall at 3.2
        // still pulls the view in to 2.7.
        float left = length + m - travelled;
        if (left <= 0 || !physics::raycast(from + dir * travelled, dir, left, &hit)) break;
        Collider* c = hit.collider.get();
        if (!c || is_wall(*c)) {
            allowed = std::max(travelled + hit.distance - m, 0.0f);
            break;
        }
        travelled += hit.distance + 0.01f;
    }
    // The ray can pass beside a wall that the sphere touches; stepping back ends at the parent's
    // position at the latest.
    while (allowed > 0 && m > 0 && wall_overlaps(from + dir * allowed, m))
        allowed = std::max(allowed - kPullStep, 0.0f);
    self.set_local_position(offset * (allowed / length));
}

void ClearView::reflect(TypeBuilder<ClearView>& t) {
    t.field("offset", &ClearView::offset).field("margin", &ClearView::margin);
}
GS_REGISTER(ClearView)

}  // namespace gs
