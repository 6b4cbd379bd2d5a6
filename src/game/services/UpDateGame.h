#pragma once
// The update prompt: once per run, before its first frame, a popup when the stored newest version
// differs from this build's; its buttons open the store page or close it (unless forced).
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs {

class UpDateGame : public Component {
public:
    Ref<GameObject> upgradePopUp;
    bool restrictUpdate = false;

    bool isUpdateRequire() const;

    void start() override;
    void btnUpdate();
    void btnCancel();

    static void reflect(TypeBuilder<UpDateGame>& t);
};

}  // namespace gs
