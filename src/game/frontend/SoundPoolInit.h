#pragma once
// Starts the app's native sound-pool plugin when its scene starts.
#include "platform/android.h"
#include "platform/reflect.h"
#include "platform/scene.h"

namespace gs {

class SoundPoolInit : public Component {
public:
    android::Object playerActivityContext;
    static inline android::Object activity;

    void start() override;
    static void reflect(TypeBuilder<SoundPoolInit>& t);
};

}  // namespace gs
