#pragma once
// The more-games popup: yes opens the ad service's more-games page.
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class _MoreGames : public Component {
public:
    std::vector<std::string> descritions;
    bool showRandomDescriptions = false;
    Ref<Text> descriptionText;

    void on_enable() override;
    void btnYes();
    void btnNo();
    static void reflect(TypeBuilder<_MoreGames>& t);
};

}  // namespace gs
