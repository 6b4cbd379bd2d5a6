#pragma once
// A button that ends the app.
#include "platform/reflect.h"

namespace gs {

class quitButton : public Component {
public:
    void quit();
    static void reflect(TypeBuilder<quitButton>& t);
};

}  // namespace gs
