#pragma once
// A button that opens the maker's social page by its own page id.
#include <string>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs {

class FacebookPage : public Component {
public:
    std::string pageId = "gigastomp.game";

    void ButtonClick();
    bool checkPackageAppIsPresent(const std::string& package);
    static void reflect(TypeBuilder<FacebookPage>& t);
};

}  // namespace gs
