#pragma once
// The menu's popup openers: each button switches one popup on.
#include "platform/reflect.h"

namespace gs {

class MainMenuButton : public Component {
public:
    Ref<GameObject> popupMoreGame;
    Ref<GameObject> popupPrivcyPolicy;
    Ref<GameObject> popupFacebook;
    Ref<GameObject> popupFreeCash;
    Ref<GameObject> popupExit;

    void OnClickExit();
    void OnClickRateus();
    void OnClickMoreGames();
    void OnClickPrivcyPolicy();
    void OnclickFacebook();
    void OnClickbtnFreeCash();
    static void reflect(TypeBuilder<MainMenuButton>& t);
};

}  // namespace gs
