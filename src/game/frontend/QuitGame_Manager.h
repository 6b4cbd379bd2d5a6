#pragma once
// The exit popup's promoted games: one tile, drawn at random, shows each time the popup opens.
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace gs {

class QuitGame_Manager : public Component {
public:
    std::vector<Ref<GameObject>> Games;

    void on_enable() override;
    void OpenLink(std::string url);
    static void reflect(TypeBuilder<QuitGame_Manager>& t);
};

}  // namespace gs
