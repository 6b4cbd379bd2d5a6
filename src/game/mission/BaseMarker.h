#pragma once
// The way to the next base: a marker over the nearest base the mission has not yet marked done,
// or, with an arrow toward it, round the middle of the screen when the base is out of view (the
// screen's edges and corners hold the controls), with its name and distance;
// the percentage boxes in the done colour once their base is; a short hint at the start. Hidden
// once every base is done.
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class BaseMarker : public Component {
public:
    /// Where each base stands (its danger zone's centre), in base order.
    std::vector<Ref<GameObject>> bases;
    /// Each base's percentage box, in base order.
    std::vector<Ref<Image>> boxes;
    Color openColor{0, 0, 0, 0.45f};
    Color doneColor{0.15f, 0.6f, 0.25f, 0.85f};
    /// The marker, anchored to a point of the screen, its face, its arrow and its caption.
    Ref<RectTransform> marker;
    Ref<Image> face;
    Ref<Text> arrow;
    Ref<Text> caption;
    Color markerColor{0.95f, 0.55f, 0.1f, 0.9f};
    /// Metres above a base's centre the marker points at.
    float height = 6;
    /// How far from the screen's middle the marker circles while its base is out of view, as a
    /// share of the screen's short side.
    float ring = 0.32f;
    /// Metres from its base within which the marker fades (to a third at the base).
    float nearDistance = 40;
    /// Another base takes the marker over once it is nearer than this share of the marked one's
    /// distance.
    float switchShare = 0.75f;
    /// Game seconds a base just done keeps the marker, in the done colour, before it moves on.
    float doneSeconds = 3;
    /// The hint shown at the start, for hintSeconds of game time while it can be seen.
    Ref<GameObject> hint;
    float hintSeconds = 12;

    void start() override;
    void late_update();
    /// The number (1..3) of the base the marker shows, 0 when it is hidden.
    int target() const { return target_; }
    static void reflect(TypeBuilder<BaseMarker>& t);

private:
    bool done(int index) const;
    void place(Vec3 world);

    int target_ = 0;       // 1-based; 0 none
    int announced_ = -1;   // what the log last said
    float done_left_ = 0;  // seconds the base just done still holds the marker
    float hint_left_ = 0;
};

}  // namespace gs
