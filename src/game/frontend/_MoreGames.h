#pragma once
// The more-games popup: yes opens the ad service's more-games page.
#include "game/frontend/DescribedPopup.h"

namespace gs {

class _MoreGames : public DescribedPopup {
public:
    void btnYes();
    static void reflect(TypeBuilder<_MoreGames>& t);
};

}  // namespace gs
