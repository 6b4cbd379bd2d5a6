#pragma once
// A loading panel: it covers a scene change; the load is not followed, so it reads "0 %" until
// the next scene replaces it.
#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class Loading : public Component {
public:
    Ref<Image> loadingBar;
    Ref<Text> LoadingCounter;

    void on_enable() override;
    static void reflect(TypeBuilder<Loading>& t);
};

}  // namespace gs
