#pragma once
// The exit popup: yes ends the app, no closes the popup.
#include "game/frontend/DescribedPopup.h"

namespace gs {

class popupExit : public DescribedPopup {
public:
    void btnYes();
    static void reflect(TypeBuilder<popupExit>& t);
};

}  // namespace gs
