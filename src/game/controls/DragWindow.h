#pragma once
// Sits on a drag copy's main image in the HUD editor: a press selects the control (and puts its
// size and transparency on the editor's sliders), a drag moves the copy.
#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class DragWindow : public PointerHandler {
public:
    /// The number of this control in UICustomization's uiButtons.
    int index = 0;
    /// When set, a drag keeps the anchored y at 190 or more.
    bool isLockAcnhorPosition = false;

    void awake() override;
    void on_pointer_down(const PointerEventData& e) override;
    void on_begin_drag(const PointerEventData& e) override;
    void on_drag(const PointerEventData& e) override;
    void on_end_drag(const PointerEventData& e) override;

    static void reflect(TypeBuilder<DragWindow>& t);

private:
    void show_highlight(bool on);

    /// The rectangle moved: the drag copy, this object's parent unless the scene sets it.
    Ref<RectTransform> dragRectTransform;
    /// Its scale factor turns screen pixels into the copy's units; the nearest canvas above unless set.
    Ref<Canvas> canvas;
};

}  // namespace gs
