#pragma once
// What the menu's popups with a line of description share: their settings, a random description
// each time they open, and the no button that closes them. Each popup adds its own yes button.
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class DescribedPopup : public Component {
public:
    std::vector<std::string> descritions;
    bool showRandomDescriptions = false;
    Ref<Text> descriptionText;

    void on_enable() override;
    void btnNo();

protected:
    /// Registers the shared settings and btnNo for the popup type T.
    template <class T>
    static void reflect_popup(TypeBuilder<T>& t) {
        using Texts = std::vector<std::string>;
        t.field("descritions", static_cast<Texts T::*>(&DescribedPopup::descritions))
            .field("showRandomDescriptions", static_cast<bool T::*>(&DescribedPopup::showRandomDescriptions))
            .field("descriptionText", static_cast<Ref<Text> T::*>(&DescribedPopup::descriptionText))
            .op("btnNo", static_cast<void (T::*)()>(&DescribedPopup::btnNo));
    }
};

}  // namespace gs
