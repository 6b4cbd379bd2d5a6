#pragma once
// The exit popup: yes ends the app, no closes the popup.
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class popupExit : public Component {
public:
    std::vector<std::string> descritions;
    bool showRandomDescriptions = false;
    Ref<Text> descriptionText;

    void on_enable() override;
    void btnYes();
    void btnNo();
    static void reflect(TypeBuilder<popupExit>& t);
};

}  // namespace gs
