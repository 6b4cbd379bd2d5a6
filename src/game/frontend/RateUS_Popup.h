#pragma once
// The rating popup: one per run, surviving scene loads, so its count of rating occasions carries
// over from one visit of the menu to the next.
#include <string>

#include "platform/reflect.h"

namespace gs {

class RateUS_Popup : public Component {
public:
    static inline Ref<RateUS_Popup> instance;
    int displayPopupAfter = 3;
    Ref<GameObject> popUp;
    int rateUScount = 0;
    static inline const std::string isRated = "isRated";
    int allowedStars = 5;

    void awake() override;
    void CheckRateUS();
    void SetGameAsRated();
    void btnRateClick();
    void btnNoClick();
    void RateUs(int stars);
    static void reflect(TypeBuilder<RateUS_Popup>& t);

private:
    void hide_popup();
};

}  // namespace gs
