#pragma once
// The UI laid out on the screen: the rectangle of every active object below a screen-space canvas,
// hit tests, and what pointers and keys do to buttons and sticks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "platform/ui.h"
#include "render/text.h"

namespace gs::engine {

/// A rectangle in screen pixels from the top left.
struct UiRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

/// One laid-out object, in draw order.
struct UiNode {
    GameObject* object = nullptr;
    UiRect rect;
    /// Screen pixels per local unit (reference pixels times the scales above and on the object).
    float scale_x = 1, scale_y = 1;
    /// Index of the parent node, -1 for a canvas.
    int parent = -1;
    Canvas* canvas = nullptr;
};

/// Lays out the tree under `root` (a canvas's object) with the root filling `rect` (in screen
/// pixels, the root's local units being `scale` screen pixels each); appends in draw order. On an
/// upright screen, rectangles with an UprightPlacement take it.
void lay_out_tree(GameObject& root, Canvas* canvas, UiRect rect, float scale, std::vector<UiNode>& out,
                  bool upright = false);

class UiLayout {
public:
    /// Lays out every active screen-space canvas for a width × height screen: by sortingOrder,
    /// then in scene order; each tree parent first, children in sibling order.
    void compute(int width, int height);
    const std::vector<UiNode>& nodes() const { return nodes_; }
    /// The node of an object laid out by the last compute, or nullptr.
    const UiNode* find(const GameObject& o) const;
    /// The topmost (last drawn) active raycast-target image under the point, or nullptr.
    GameObject* hit_test(float x, float y) const;

private:
    std::vector<UiNode> nodes_;
};

/// A notice that covers the whole screen above every canvas while it is set (an ad a simulated
/// network shows): a heading, lines under it, and the text of its corner control.
struct UiOverlay {
    std::string heading;
    std::vector<std::string> lines;
    std::string corner;
};

/// The UI's state across frames: the layout, pointers held on buttons and sticks, the text.
class UiSystem {
public:
    /// Shows `overlay` from the next drawn frame on; an empty heading takes it away.
    void set_overlay(UiOverlay overlay) { overlay_ = std::move(overlay); }
    const UiOverlay& overlay() const { return overlay_; }
    /// The frame's input step, after the input service's begin_frame: this frame's pointer events
    /// press and click buttons and drag sticks; keys that went down press their shortcuts' buttons.
    void process_input(InputService& input);
    UiLayout& layout() { return layout_; }
    /// Whether a pointer is held down on the button.
    bool is_pressed(const Button& b) const;
    render::TextRenderer& text() { return *text_; }
    /// Draws text from these font files from now on (DejaVu Sans and its bold by default).
    void use_fonts(std::string regular, std::string bold);
    /// Logs a failed text layout once per run of the engine.
    void report_text_error();
    /// Screen pixels a press travels before it becomes a drag.
    int drag_threshold() const { return drag_threshold_; }
    void set_drag_threshold(int pixels) { drag_threshold_ = pixels < 0 ? 0 : pixels; }
    /// Whether a pointer is held down on the stick.
    bool is_held(const OnScreenStick& s) const;

private:
    void show_unheld_sticks(const InputService& input);
    void pointer_down(InputService& input, const PointerEvent& e);
    void drag_stick(InputService& input, OnScreenStick& stick, float x, float y);
    void release_stick(InputService& input, OnScreenStick& stick);
    void slide(Slider& slider, float x);
    void pointer_move(const PointerEvent& e);
    void pointer_up(const PointerEvent& e);

    /// A press held on a pointer handler: where it went down, where it was last reported.
    struct HandlerPress {
        Ref<PointerHandler> handler;
        Vec2 press, last;
        bool dragging = false;
    };

    UiLayout layout_;
    std::map<int, Ref<Button>> pressed_;
    std::map<int, Ref<OnScreenStick>> sticks_;
    std::map<int, Ref<Slider>> sliders_;
    std::map<int, HandlerPress> handlers_;
    int drag_threshold_ = 10;
    std::unique_ptr<render::TextRenderer> text_ = std::make_unique<render::TextRenderer>();
    bool text_error_said_ = false;
    UiOverlay overlay_;
};

}  // namespace gs::engine
