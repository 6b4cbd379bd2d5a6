#pragma once
// The menu's social-page popup: yes opens the maker's page named by the ad service, no closes it.
#include <string>

#include "game/frontend/DescribedPopup.h"

namespace gs {

class facebook : public DescribedPopup {
public:
    void btnYes();
    void FacebookClick();
    bool checkPackageAppIsPresent(const std::string& package);
    static void reflect(TypeBuilder<facebook>& t);
};

}  // namespace gs
