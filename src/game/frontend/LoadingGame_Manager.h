#pragma once
// A panel that greets the player once per run: the first start of its scene shows it, later ones
// hide it at once.
#include <string>

#include "platform/reflect.h"

namespace gs {

class LoadingGame_Manager : public Component {
public:
    static inline bool isDisplayed = false;

    void start() override;
    void update();
    void OpenLink(std::string url);
    void btnPlayClick();
    static void reflect(TypeBuilder<LoadingGame_Manager>& t);
};

}  // namespace gs
