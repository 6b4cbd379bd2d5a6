#pragma once
// The menu's free-cash popup: an amount offered for watching a rewarded video.
#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class FreeCash : public Component {
public:
    int reward = 0;
    Ref<GameObject> popupGetReward;
    Ref<GameObject> popupRewardNotAvailble;
    Ref<GameObject> popupViewAddsConfirmation;
    Ref<Text> cash;

    void on_enable() override;
    void btnViewAdd();
    void btnClosePopup();
    static void reflect(TypeBuilder<FreeCash>& t);
};

}  // namespace gs
