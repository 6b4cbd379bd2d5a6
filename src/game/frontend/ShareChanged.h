#pragma once
// The share button: a picture of the screen as the frame drew it, saved in the data dir and handed
// with a promotional text to the phone's share sheet.
#include <cstdint>
#include <string>

#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace gs {

class ShareChanged : public Component {
public:
    bool isProcessing = false;
    std::string shareText =
        "Download Gigastomp, the giant monster game, and stomp the three bases! Thanks for playing.\n"
        " https://gigastomp.org/get\n"
        " #Gigastomp #GiantMonster #Stomp";

    void Clicked();
    Routine ShareScreenshot();
    void on_disable() override;
    static void reflect(TypeBuilder<ShareChanged>& t);
};

namespace share {
/// The file name of a capture at `utc_ms` (milliseconds since 1970 UTC), in local time:
/// "yyyy-MM-dd-HHmmss.png".
std::string capture_file_name(int64_t utc_ms);
}  // namespace share

}  // namespace gs
