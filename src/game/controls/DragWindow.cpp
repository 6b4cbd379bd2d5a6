/*
 * Selects a HUD control in the editor when its drag copy is pressed, and moves that copy with the
 * pointer. awake fills in the rectangle and canvas that the scene left unset. A press puts the
 * copy last among its siblings and loads its values into the editor's sliders; each drag event
 * then adds its own movement to the copy's position.
 */
#include "game/controls/DragWindow.h"

#include "game/controls/UICustomization.h"
#include "platform/log.h"

namespace gs {

namespace {
constexpr float kLockedLowestY = 190;
}

void DragWindow::awake() {
    GameObject* parent = game_object().parent();
    if (dragRectTransform.unset() && parent)
        dragRectTransform = Ref<RectTransform>(parent->get_component<RectTransform>());
    // The walk starts at the parent and stops at the first canvas, the nearest one. If none is
    // found, on_drag uses a scale of 1.
    if (canvas.unset())
        for (GameObject* o = parent; o; o = o->parent())
            if (auto* c = o->get_component<Canvas>()) {
                canvas = Ref<Canvas>(c);
                break;
            }
    if (!dragRectTransform.get()) log::warning("DragWindow ", game_object().path(), ": no rectangle to move");
}

void DragWindow::on_pointer_down(const PointerEventData&) {
    RectTransform* drag = dragRectTransform.get();
    UICustomization* editor = UICustomization::Instance.get();
    if (!drag || !editor) return;
    GameObject& copy = drag->game_object();
    if (GameObject* p = copy.parent()) copy.set_sibling_index(static_cast<int>(p->child_count()) - 1);
    // Set before the sliders, because their handlers run during set_value and must already find
    // this control's index in the editor.
    editor->index = index;
    if (Slider* size = editor->buttonSize.get()) size->set_value(copy.local_scale().x);
    // The handlers run as the sliders change: the size is made uniform, the transparency re-applied.
    if (index >= 0 && static_cast<size_t>(index) < editor->uiButtons.size())
        if (RectTransform* selected = editor->uiButtons[static_cast<size_t>(index)].dragableButton.get())
            if (Slider* alpha = editor->transparency.get()) alpha->set_value(copy_transparency(*selected));
}

void DragWindow::show_highlight(bool on) {
    if (RectTransform* drag = dragRectTransform.get())
        if (GameObject* highlight = drag->game_object().child(0)) highlight->set_active(on);
}

void DragWindow::on_begin_drag(const PointerEventData&) { show_highlight(true); }

void DragWindow::on_drag(const PointerEventData& e) {
    RectTransform* drag = dragRectTransform.get();
    if (!drag) return;
    const Canvas* c = canvas.get();
    const float sf = c ? c->scaleFactor() : 1.0f;
    // At a scale factor of 2, a pointer movement of 10 pixels moves the copy by 5 units.
    Vec2 at = drag->anchoredPosition + Vec2{e.delta.x / sf, e.delta.y / sf};
    // The limited value is stored, so movement below it is dropped: from 195, a step of -10 gives
    // 190, and the next upward step counts from there.
    if (isLockAcnhorPosition && at.y < kLockedLowestY) at.y = kLockedLowestY;
    drag->anchoredPosition = at;
}

void DragWindow::on_end_drag(const PointerEventData&) { show_highlight(false); }

void DragWindow::reflect(TypeBuilder<DragWindow>& t) {
    t.field("dragRectTransform", &DragWindow::dragRectTransform)
        .field("canvas", &DragWindow::canvas)
        .field("index", &DragWindow::index)
        .field("isLockAcnhorPosition", &DragWindow::isLockAcnhorPosition);
}
GS_REGISTER_DERIVED(DragWindow, PointerHandler)

}  // namespace gs
