#include "game/mission/BaseMarker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/mission/GameManager.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"

namespace gs {

namespace {
// Screen directions, counter-clockwise from the right, as arrows the UI's font has.
constexpr const char* kArrows[] = {"\u2192", "\u2197", "\u2191", "\u2196", "\u2190", "\u2199", "\u2193", "\u2198"};
constexpr const char* kDown = "\u25BC";

Canvas* canvas_above(GameObject& o) {
    for (GameObject* p = &o; p; p = p->parent())
        if (auto* c = p->get_component<Canvas>()) return c;
    return nullptr;
}

// A rectangle on the screen in pixels, y up.
struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Where a control among the marker's siblings shows, for a parent that fills the screen (as the
// marker's own does: it is anchored by screen shares), laid out as the UI lays out a child: its
// upright placement on a screen taller than wide, its object's scale about its pivot.
Box control_box(const GameObject& o, const RectTransform& rt, float w, float h, float sf) {
    const Vec2 parent{w / sf, h / sf};
    Vec2 amin = rt.anchorMin, amax = rt.anchorMax, pivot = rt.pivot, at = rt.anchoredPosition, size = rt.sizeDelta;
    float shrink = 1;
    if (auto* up = h > w ? o.get_component<UprightPlacement>() : nullptr; up && up->enabled()) {
        amin = up->anchorMin, amax = up->anchorMax, pivot = up->pivot;
        at = at + up->offset;
        if (up->sizeDelta != Vec2{}) size = up->sizeDelta;
        if (up->scale > 0) shrink = up->scale;
    }
    const Vec2 lo = amin.scaled(parent), hi = amax.scaled(parent);
    size = (hi - lo) + size;
    const Vec2 c = lo + (hi - lo).scaled(pivot) + at;
    const float kx = o.local_scale().x * shrink, ky = o.local_scale().y * shrink;
    return {(c.x - pivot.x * size.x * kx) * sf, (c.y - pivot.y * size.y * ky) * sf,
            (c.x + (1 - pivot.x) * size.x * kx) * sf, (c.y + (1 - pivot.y) * size.y * ky) * sf};
}
}  // namespace

bool BaseMarker::done(int index) const {
    const GameManager* gm = GameManager::instance.get();
    if (!gm) return false;
    const bool d[] = {gm->BaseOne, gm->BaseTwo, gm->BaseThree};
    return index >= 0 && index < 3 && d[index];
}

void BaseMarker::start() {
    hint_left_ = hintSeconds;
    if (GameObject* h = hint.get()) h->set_active(hintSeconds > 0);
}

void BaseMarker::late_update() {
    const float dt = time::delta();
    // Counted while it shows, so an opening cutscene that hides the HUD does not use it up.
    if (GameObject* h = hint.get(); hint_left_ > 0 && h && h->active_in_hierarchy()) {
        hint_left_ -= dt;
        if (hint_left_ <= 0)
            if (GameObject* h = hint.get()) h->set_active(false);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        if (Image* b = boxes[i].get()) b->color = done(static_cast<int>(i)) ? doneColor : openColor;

    const GameManager* gm = GameManager::instance.get();
    const GameObject* monster = gm ? gm->TpsPlayer.get() : nullptr;
    // A base the player has just finished holds the marker a moment, so the change is seen.
    if (target_ > 0 && done(target_ - 1) && done_left_ <= 0 && announced_ == target_) done_left_ = doneSeconds;
    if (done_left_ > 0) done_left_ -= dt;
    const bool holding = done_left_ > 0 && target_ > 0;
    if (!holding) {
        auto flat_distance = [&](size_t i) {
            Vec3 d = bases[i]->position() - monster->position();
            d.y = 0;
            return d.length();
        };
        int nearest = 0;
        float best = 0;
        for (size_t i = 0; i < bases.size(); ++i) {
            if (!bases[i].get() || done(static_cast<int>(i)) || !monster) continue;
            const float dist = flat_distance(i);
            if (nearest == 0 || dist < best) nearest = static_cast<int>(i) + 1, best = dist;
        }
        // The marker keeps its base until another is clearly nearer, so walking between two
        // about as far away does not swing it from one to the other.
        const bool keep = target_ > 0 && nearest > 0 && !done(target_ - 1) && bases[static_cast<size_t>(target_) - 1] &&
                          best > switchShare * flat_distance(static_cast<size_t>(target_) - 1);
        if (!keep) target_ = nearest;
    }
    if (target_ != announced_ && !holding) {
        announced_ = target_;
        if (target_ == 0) log::info("Way marker: every base done");
        else
            log::info("Way marker: base ", target_, " next, ",
                      std::lround(distance(bases[static_cast<size_t>(target_) - 1]->position(), monster->position())),
                      " m away");
    }
    RectTransform* m = marker.get();
    if (!m) return;
    m->game_object().set_active(target_ > 0);
    if (target_ == 0) return;
    const Vec3 base = bases[static_cast<size_t>(target_) - 1]->position();
    Color c = holding ? doneColor : markerColor;
    Vec3 to_base = base - monster->position();
    to_base.y = 0;
    // Close by it fades, so it does not hide the base being smashed.
    if (!holding && nearDistance > 0) c.a *= std::clamp(to_base.length() / nearDistance, 0.35f, 1.0f);
    if (Image* f = face.get()) f->color = c;
    if (Text* t = caption.get()) {
        if (holding) t->text = "Base " + std::to_string(target_) + " done";
        else t->text = "Base " + std::to_string(target_) + "  " + std::to_string(std::lround(to_base.length())) + " m";
    }
    place(base + Vec3{0, height, 0});
}

// Anchors the marker where the point shows on the screen, or on the screen's edge toward it.
void BaseMarker::place(Vec3 world) {
    RectTransform& m = *marker;
    const Camera* cam = render::main_camera();
    const int w = std::max(1, app::screen_width()), h = std::max(1, app::screen_height());
    if (!cam) return;
    const GameObject& eye = cam->game_object();
    const Vec3 v = eye.rotation().inverse().rotate(world - eye.position());
    const float aspect = cam->aspect > 0 ? cam->aspect : static_cast<float>(w) / static_cast<float>(h);
    const float t = std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.0f);
    // Half the marker's size as a share of the half screen: the marker stays whole on the screen.
    const Canvas* canvas = canvas_above(m.game_object());
    const float sf = canvas ? canvas->scaleFactor() : 1.0f;
    const float mx = std::min(0.9f, m.sizeDelta.x * sf / static_cast<float>(w) + 0.02f);
    const float my = std::min(0.9f, m.sizeDelta.y * sf / static_cast<float>(h) + 0.02f);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float hw = m.sizeDelta.x * sf * 0.5f + 4, hh = m.sizeDelta.y * sf * 0.5f + 4;
    // The controls shown beside it (its siblings with a button or a stick), and the hint.
    std::vector<Box> controls;
    if (const GameObject* parent = m.game_object().parent())
        for (const GameObject* o : parent->children()) {
            const auto* rt = o->get_component<RectTransform>();
            if (o == &m.game_object() || o == hint.get() || !o->active_in_hierarchy() || !rt || !rt->enabled() ||
                !(o->get_component<Button>() || o->get_component<OnScreenStick>()))
                continue;
            controls.push_back(control_box(*o, *rt, fw, fh, sf));
        }
    const size_t control_count = controls.size();
    if (const GameObject* hg = hint.get(); hg && hg->active_in_hierarchy() && hg->parent() == m.game_object().parent())
        if (const auto* rt = hg->get_component<RectTransform>(); rt && rt->enabled())
            controls.push_back(control_box(*hg, *rt, fw, fh, sf));
    auto covered = [&](float cx, float cy, size_t count) {
        const Box here{cx - hw, cy - hh, cx + hw, cy + hh};
        return std::any_of(controls.begin(), controls.begin() + static_cast<std::ptrdiff_t>(count),
                           [&](const Box& b) { return b.overlaps(here); });
    };
    float nx = 0, ny = 0;
    bool on_screen = false;
    if (v.z > 0.1f) {
        nx = v.x / (v.z * t * aspect);
        ny = v.y / (v.z * t);
        // Where a control would cover it the base is near the screen's edge: the arrow points there.
        on_screen = std::abs(nx) <= 1 - mx && std::abs(ny) <= 1 - my &&
                    !covered((0.5f + nx * 0.5f) * fw, (0.5f + ny * 0.5f) * fh, control_count);
    } else {
        // Behind the eye: toward its side, or down (turn round) when straight behind.
        nx = v.x, ny = v.y;
        if (std::abs(nx) + std::abs(ny) < 1e-3f) ny = -1;
        if (std::abs(nx) < std::abs(ny) * 0.25f) ny = -std::abs(ny);
    }
    float toward = 0;  // the screen angle from the middle toward the base, counter-clockwise from the right
    if (!on_screen) {
        // Out of view it circles the middle of the screen, on the base's side: the corners and
        // edges are where the controls are, and a thumb would hide it there.
        const float px = nx * fw, py = ny * fh;
        toward = std::atan2(py, px);
        const float r = ring * static_cast<float>(std::min(w, h));
        if (px * px + py * py > 0) {
            // A control that shows up on its circle (the heal button, as a base is done and the
            // marker moves on) would cover its caption: it slides round the circle, on the base's
            // side, to the nearest place clear of every control shown beside it, and of the hint.
            constexpr float kStep = 5 * 3.14159265f / 180, kMostSlide = 45 * 3.14159265f / 180;
            const bool sideways = std::abs(px) > std::abs(py);
            float angle = toward;
            for (float slide = 0; slide <= kMostSlide + 1e-4f; slide += kStep) {
                bool clear_found = false;
                for (float sign : {1.0f, -1.0f}) {
                    const float a = toward + sign * slide;
                    const float cx = fw * 0.5f + r * std::cos(a), cy = fh * 0.5f + r * std::sin(a);
                    if (sideways && (std::cos(a) > 0) != (px > 0)) continue;
                    if (!covered(cx, cy, controls.size())) {
                        angle = a, clear_found = true;
                        break;
                    }
                    if (slide == 0) break;
                }
                if (clear_found) break;
            }
            nx = r * std::cos(angle) * 2 / fw, ny = r * std::sin(angle) * 2 / fh;
        }
    }
    // In view under the opening hint, which says to follow it, it stands just below the hint: still
    // over its base, which lies below the point it marks.
    if (on_screen && controls.size() > control_count) {
        const Box& hb = controls.back();
        const float cx = (0.5f + nx * 0.5f) * fw, cy = (0.5f + ny * 0.5f) * fh;
        if (hb.overlaps({cx - hw, cy - hh, cx + hw, cy + hh}) && hb.y0 - 2 * hh > 0)
            ny = std::min(ny, (hb.y0 - hh) / fh * 2 - 1);
    }
    const Vec2 at{0.5f + nx * 0.5f, 0.5f + ny * 0.5f};
    m.anchorMin = m.anchorMax = at;
    m.anchoredPosition = {};
    if (Text* a = arrow.get()) {
        if (on_screen) a->text = kDown;
        else {
            const int octant = (static_cast<int>(std::lround(toward / (3.14159265f / 4))) + 8) % 8;
            a->text = kArrows[octant];
        }
    }
}

void BaseMarker::reflect(TypeBuilder<BaseMarker>& t) {
    t.field("bases", &BaseMarker::bases)
        .field("boxes", &BaseMarker::boxes)
        .field("openColor", &BaseMarker::openColor)
        .field("doneColor", &BaseMarker::doneColor)
        .field("marker", &BaseMarker::marker)
        .field("face", &BaseMarker::face)
        .field("arrow", &BaseMarker::arrow)
        .field("caption", &BaseMarker::caption)
        .field("markerColor", &BaseMarker::markerColor)
        .field("height", &BaseMarker::height)
        .field("ring", &BaseMarker::ring)
        .field("nearDistance", &BaseMarker::nearDistance)
        .field("switchShare", &BaseMarker::switchShare)
        .field("doneSeconds", &BaseMarker::doneSeconds)
        .field("hint", &BaseMarker::hint)
        .field("hintSeconds", &BaseMarker::hintSeconds)
        .state("target", &BaseMarker::target_);
}
GS_REGISTER(BaseMarker)

}  // namespace gs
