#pragma once
// The privacy-policy popup: yes opens the ad service's policy page.
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class PrivacyPolicy : public Component {
public:
    std::vector<std::string> descritions;
    bool showRandomDescriptions = false;
    Ref<Text> descriptionText;

    void on_enable() override;
    void btnYes();
    void btnNo();
    static void reflect(TypeBuilder<PrivacyPolicy>& t);
};

}  // namespace gs
