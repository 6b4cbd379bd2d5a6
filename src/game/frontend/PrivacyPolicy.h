#pragma once
// The privacy-policy popup: yes opens the ad service's policy page.
#include "game/frontend/DescribedPopup.h"

namespace gs {

class PrivacyPolicy : public DescribedPopup {
public:
    void btnYes();
    static void reflect(TypeBuilder<PrivacyPolicy>& t);
};

}  // namespace gs
