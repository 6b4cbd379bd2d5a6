#pragma once
// A view held behind and above the point it turns about, and never inside a wall.
#include "platform/reflect.h"

namespace gs {

/// Stands at `offset` in its parent's frame (behind and above the head a look turns), pulled in
/// along the ray from the parent whenever a solid collider stands in the way, so that a view on
/// foot walked up to a wall still sees past it rather than filling the screen with it. Characters'
/// own capsules do not count as walls.
class ClearView : public Component {
public:
    Vec3 offset{0, 0.5f, -3};
    /// Room kept between the view and the wall: more than the camera's near plane reaches.
    float margin = 0.5f;

    void late_update();
    static void reflect(TypeBuilder<ClearView>& t);
};

}  // namespace gs
