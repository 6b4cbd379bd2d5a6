/*
 * Turns the active UI into textured quads appended to the frame description. Quads are added from
 * back to front: world-space canvases first, then the laid-out screen UI, then the overlay. For
 * each tree, one pass over the node list works out a greyed or pressed state, passes greying on to
 * children and adds the image before the text. That pass relies on parents coming before their
 * children in the list. The glyph and icon atlases are attached at the end, since the quads refer
 * to them by texture coordinates.
 */
#include "engine/ui/draw.h"

#include <algorithm>

#include "engine/core/service.h"
#include "engine/ui/layout.h"
#include "render/icons.h"

namespace gs::engine {

namespace {

// Bits of one state byte. Greying passes from parent to child, while pressed stays with the
// button's own node.
enum : uint8_t { kGreyed = 1, kPressed = 2 };

Color tinted(Color c, uint8_t state) {
    if (state & kGreyed) {
        // Not interactable: washed out to grey and half see-through, so it reads as unavailable.
        const float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        // Half the brightness plus a quarter squeezes every colour towards mid grey: white becomes
        // 0.75 and black 0.25.
        c = {0.5f * l + 0.25f, 0.5f * l + 0.25f, 0.5f * l + 0.25f, c.a * 0.55f};
    }
    if (state & kPressed) c = {c.r * 0.65f, c.g * 0.65f, c.b * 0.65f, c.a};
    return c;
}

render::TextStyle style_of(const Text& t, float scale, uint8_t state) {
    render::TextStyle s;
    s.pixel_size = t.fontSize * scale;
    // Only the greyed bit is passed on, so a pressed button's label keeps its colour while its
    // image darkens.
    s.color = tinted(t.color, state & kGreyed);
    s.bold = t.bold;
    // The alignments count row by row, three to a row: 5 gives column 2 and row 1. The order of
    // all three enums has to keep to this.
    const int a = static_cast<int>(t.alignment);
    s.h = static_cast<render::HAlign>(a % 3);
    s.v = static_cast<render::VAlign>(a / 3);
    return s;
}

// push_image turns a shape into an icon by its distance from Pause. Only the two ends are compared
// here, so shapes added or moved between them must be changed in both enums alike.
static_assert(static_cast<int>(render::Icon::Grid) - static_cast<int>(render::Icon::Pause) ==
                  static_cast<int>(ImageShape::Grid) - static_cast<int>(ImageShape::Pause),
              "the icons follow the shapes in the same order");

// The s values choose which part of the icon to show, as shares from 0 to 1; the defaults take all
// of it.
void push_icon(render::Icon icon, float x0, float y0, float x1, float y1, Color c, render::FrameDesc& desc,
               float sx0 = 0, float sy0 = 0, float sx1 = 1, float sy1 = 1) {
    const render::IconUv uv = render::icon_uv(icon, sx0, sy0, sx1, sy1);
    desc.ui.push_back({x0, y0, x1, y1, uv.u0, uv.v0, uv.u1, uv.v1, c, render::UiTexture::Icons});
}

// An image's shape over its rectangle. A bar's fill shows the same share of a disc or ring; a
// round box and an icon are drawn whole.
void push_image(const Image& img, const UiRect& r, Color c, render::FrameDesc& desc) {
    const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
    const bool vertical = img.fillMethod == FillMethod::Vertical;
    render::UiQuad q;
    q.x0 = r.x0, q.y0 = r.y0, q.x1 = r.x1, q.y1 = r.y1;
    // y grows downwards, so a vertical bar keeps its bottom edge and lowers its top: from 100 to
    // 200 with a fill of 0.25, it starts at 175.
    if (vertical) q.y0 = q.y1 - r.height() * fill;
    else q.x1 = q.x0 + r.width() * fill;
    q.color = c;
    // Written as negated comparisons so that a NaN size is dropped along with an empty one.
    if (c.a <= 0 || !(q.x1 > q.x0) || !(q.y1 > q.y0)) return;
    using enum ImageShape;
    switch (img.shape) {
        case Rect: desc.ui.push_back(q); return;
        case Disc:
        case Ring:
            // The icon is cut by the same share as the quad, so a part-filled disc looks clipped,
            // not squashed. A vertical fill of 0.25 samples from 0.75 down to 1.
            push_icon(img.shape == Disc ? render::Icon::Disc : render::Icon::Ring, q.x0, q.y0, q.x1, q.y1, c, desc, 0,
                      vertical ? 1 - fill : 0, vertical ? 1 : fill, 1);
            return;
        case RoundBox: {
            // A part-filled box is drawn as a plain rectangle without round corners.
            if (fill < 1) {
                desc.ui.push_back(q);
                return;
            }
            // The corner radius is 22% of the shorter side, so 11 for a 100x50 box. A full-height
            // middle, two side strips and four quarter discs cover the box without overlapping;
            // overlaps would show as darker patches in a see-through colour.
            const float k = 0.22f * std::min(r.width(), r.height());
            const float a = r.x0 + k, b = r.x1 - k, t = r.y0 + k, u = r.y1 - k;
            desc.ui.push_back({a, r.y0, b, r.y1, 0, 0, 1, 1, c, render::UiTexture::Solid});
            desc.ui.push_back({r.x0, t, a, u, 0, 0, 1, 1, c, render::UiTexture::Solid});
            desc.ui.push_back({b, t, r.x1, u, 0, 0, 1, 1, c, render::UiTexture::Solid});
            push_icon(render::Icon::Disc, r.x0, r.y0, a, t, c, desc, 0, 0, 0.5f, 0.5f);
            push_icon(render::Icon::Disc, b, r.y0, r.x1, t, c, desc, 0.5f, 0, 1, 0.5f);
            push_icon(render::Icon::Disc, r.x0, u, a, r.y1, c, desc, 0, 0.5f, 0.5f, 1);
            push_icon(render::Icon::Disc, b, u, r.x1, r.y1, c, desc, 0.5f, 0.5f, 1, 1);
            return;
        }
        default: break;
    }
    // Icons keep their square: as large as the short side, in the middle.
    const render::Icon icon = static_cast<render::Icon>(static_cast<int>(render::Icon::Pause) +
                                                        (static_cast<int>(img.shape) - static_cast<int>(Pause)));
    // A 200x80 rectangle gets an 80x80 icon in its middle. The fill amount does not shrink it.
    const float s = std::min(r.width(), r.height()), cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    push_icon(icon, cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, c, desc);
}

void draw_nodes(UiSystem& ui, const std::vector<UiNode>& nodes, size_t first, render::FrameDesc& desc) {
    // Holds one entry per node from first onwards, while parent indexes count from the start of
    // the list. With first at 5, parent 7 is found in state[2].
    std::vector<uint8_t> state(nodes.size() - first, 0);
    for (size_t i = first; i < nodes.size(); ++i) {
        const UiNode& n = nodes[i];
        uint8_t s = n.parent >= 0 ? (state[static_cast<size_t>(n.parent) - first] & kGreyed) : 0;
        if (auto* b = n.object->get_component<Button>(); b && b->enabled()) {
            // Checked before the press, so a button that is itself not interactable never takes on
            // the pressed look.
            if (!b->interactable) s |= kGreyed;
            else if (ui.is_pressed(*b)) s |= kPressed;
        }
        state[i - first] = s;
        if (auto* img = n.object->get_component<Image>(); img && img->enabled())
            push_image(*img, n.rect, tinted(img->color, s), desc);
        if (auto* t = n.object->get_component<Text>(); t && t->enabled() && !t->text.empty()) {
            // Glyph quads go straight into desc.ui, after the node's image, so the label lies on
            // top of it.
            if (!ui.text().layout(t->text, n.rect.x0, n.rect.y0, n.rect.x1, n.rect.y1, style_of(*t, n.scale_y, s),
                                  desc.ui))
                ui.report_text_error();
        }
    }
}

// Over everything: opaque, so what it covers reads as waiting for it. Sized from the screen's
// shorter side, so it reads the same upright and wide.
void draw_overlay(UiSystem& ui, int width, int height, render::FrameDesc& desc) {
    const UiOverlay& o = ui.overlay();
    // The heading switches the overlay on; lines or a corner text without one show nothing.
    if (o.heading.empty()) return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // One unit is a pixel when the shorter side is 720. At 1920x1080 it is 1.5, giving a 1500x630
    // panel; at 1080x1920 the width is held to 1020 to leave a margin.
    const float u = std::min(w, h) / 720.0f;
    desc.ui.push_back({0, 0, w, h, 0, 0, 1, 1, {0.05f, 0.05f, 0.08f, 1}, render::UiTexture::Solid});
    const float pw = std::min(w - 40 * u, 1000 * u), ph = std::min(h - 40 * u, 420 * u);
    const float x0 = (w - pw) / 2, y0 = (h - ph) / 2;
    desc.ui.push_back({x0, y0, x0 + pw, y0 + ph, 0, 0, 1, 1, {0.16f, 0.2f, 0.32f, 1}, render::UiTexture::Solid});
    render::TextStyle head;
    head.pixel_size = 52 * u;
    head.bold = true;
    head.color = {1, 0.85f, 0.3f, 1};
    if (!ui.text().layout(o.heading, x0 + 20 * u, y0 + 20 * u, x0 + pw - 20 * u, y0 + 110 * u, head, desc.ui))
        ui.report_text_error();
    render::TextStyle line;
    line.pixel_size = 32 * u;
    line.color = {1, 1, 1, 1};
    float y = y0 + 130 * u;
    // Rows are 60 units high and start 64 apart, from 130 below the panel's top. In a panel of the
    // full 420 units, the fourth row ends at 382.
    for (const std::string& l : o.lines) {
        if (!ui.text().layout(l, x0 + 20 * u, y, x0 + pw - 20 * u, y + 60 * u, line, desc.ui)) ui.report_text_error();
        y += 64 * u;
    }
    if (!o.corner.empty()) {
        const float cw = 260 * u, ch = 72 * u, cx = w - cw - 20 * u, cy = 20 * u;
        desc.ui.push_back({cx, cy, cx + cw, cy + ch, 0, 0, 1, 1, {0, 0, 0, 0.7f}, render::UiTexture::Solid});
        render::TextStyle c = line;
        c.pixel_size = 30 * u;
        if (!ui.text().layout(o.corner, cx, cy, cx + cw, cy + ch, c, desc.ui)) ui.report_text_error();
    }
}

}  // namespace

// Adds the whole UI for one frame. desc.camera must already be set, because world-space canvases
// are projected through it.
void append_ui(UiSystem& ui, int width, int height, render::FrameDesc& desc) {
    std::vector<UiNode> world_nodes;
    for (Component* c : detail::all_active_components(type_of<Canvas>())) {
        auto* canvas = static_cast<Canvas*>(c);
        if (!canvas->worldSpace) continue;
        GameObject& o = canvas->game_object();
        float x = 0, y = 0;
        // A canvas whose position cannot be projected to the screen is left out for this frame.
        if (!render::world_to_screen(desc.camera, width, height, o.position(), &x, &y)) continue;
        const float sf = canvas_scale_factor(*canvas, width, height);
        // The size used when the object has no RectTransform; at a scale of 1.5 it becomes 150x18,
        // centred on the projected point.
        Vec2 size{100, 12};
        if (auto* rt = o.get_component<RectTransform>()) size = rt->sizeDelta;
        const float w = size.x * sf, h = size.y * sf;
        // All world canvases share one node list, so this marks where the new ones begin and keeps
        // earlier canvases from being drawn twice.
        const size_t first = world_nodes.size();
        lay_out_tree(o, canvas, {x - w * 0.5f, y - h * 0.5f, x + w * 0.5f, y + h * 0.5f}, sf, world_nodes);
        draw_nodes(ui, world_nodes, first, desc);
    }
    // The layout must be computed for this screen size before its nodes are read on the next line.
    ui.layout().compute(width, height);
    draw_nodes(ui, ui.layout().nodes(), 0, desc);
    draw_overlay(ui, width, height, desc);
    // Only pointers are stored, so both atlases have to outlive the use of desc.
    desc.glyphs = &ui.text().atlas();
    desc.icons = &render::icon_atlas();
}

}  // namespace gs::engine
