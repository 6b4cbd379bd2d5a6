#include "game/frontend/SoundPoolInit.h"

namespace gs {

void SoundPoolInit::start() {
    playerActivityContext = android::current_activity();
    activity = android::Class("com.vessk.soundpool.SoundPoool").create();
    // A missing plugin has been named in the log already; there is nothing to start.
    if (activity) activity.call("initSound", {playerActivityContext});
}

void SoundPoolInit::reflect(TypeBuilder<SoundPoolInit>&) {}
GS_REGISTER(SoundPoolInit)

}  // namespace gs
