/*
 * A press starts a coroutine that waits for the frame's end, captures the screen to a PNG, waits
 * for the file to be written and, outside the editor, passes it to Android's share sheet through
 * Java calls. isProcessing spans the whole run and turns further presses away. Each failure is
 * logged and ends the run early.
 */
#include "game/frontend/ShareChanged.h"

#include <cstdio>
#include <optional>

#include "platform/android.h"
#include "platform/app.h"
#include "platform/localtime.h"
#include "platform/log.h"
#include "platform/render.h"

namespace gs {

namespace share {
namespace {
// Rounds toward minus infinity where C++ division rounds toward zero: -1 ms gives second -1, not
// 0, so times before 1970 fall in the right second.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
}  // namespace

std::string capture_file_name(int64_t utc_ms) {
    const int64_t utc = floor_div(utc_ms, 1000);
    // The offset is looked up for that very instant, so daylight saving follows the capture's
    // date. Names resolve to one second: two captures within it share a name.
    const local_time::CivilTime c = local_time::civil_time(utc + local_time::offset_at(utc));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d-%02d%02d%02d.png", static_cast<long long>(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
    return buf;
}
}  // namespace share

void ShareChanged::Clicked() {
    if (isProcessing) return;
    start_routine(ShareScreenshot());
}

// Deactivation stops the routine mid-way; the button must work again once it shows again.
void ShareChanged::on_disable() { isProcessing = false; }

Routine ShareChanged::ShareScreenshot() {
    // Every exit below has to lower this flag again, or Clicked would ignore the button until the
    // component is next disabled.
    isProcessing = true;
    log::info("shareCall");
    co_await end_of_frame();
    const std::string dir = app::screenshots_dir();
    const std::string name = share::capture_file_name(wall_clock::now_ms());
    if (dir.empty()) {
        log::error("Share: writing ", name, ": this run has no data directory");
        isProcessing = false;
        co_return;
    }
    // Joined without a separator, so the directory has to end in one.
    const std::string path = dir + name;
    std::string error;
    // Ticket 0 means the capture did not start and error says why; any other value is the handle
    // to poll for the result.
    uint64_t ticket = render::capture_screen_png(path, &error);
    if (ticket == 0) {
        log::error("Share: ", error);
        isProcessing = false;
        co_return;
    }
    // The encode and the write run on the PNG worker; the frames go on meanwhile.
    std::optional<std::string> written;
    // No value means the write is still running; an empty string then means success, and any other
    // text is the error.
    co_await until([&] { return (written = render::capture_result(ticket)).has_value(); });
    if (!written->empty()) {
        log::error("Share: ", *written);
        isProcessing = false;
        co_return;
    }
    log::info("Screenshot saved to ", path);
    // In the editor the run ends with the saved file, since the share sheet needs Android's Java
    // classes.
    if (!app::is_editor()) {
        android::Class intent_class("android.content.Intent");
        android::Object intent = intent_class.create();
        android::Object activity = android::current_activity();
        if (!intent || !activity) {
            log::error("Share: starting the share sheet for ", path, ": no ", intent ? "current activity" : "intent");
            isProcessing = false;
            co_return;
        }
        intent.call("setAction", {intent_class.get_static("ACTION_SEND")});
        intent.call("putExtra", {intent_class.get_static("EXTRA_TEXT"), shareText});
        android::Object uri = android::Class("android.net.Uri").call_static("parse", {"file://" + path}).as_object();
        if (!uri) {
            log::error("Share: starting the share sheet for ", path, ": no URI for the file");
            isProcessing = false;
            co_return;
        }
        intent.call("putExtra", {intent_class.get_static("EXTRA_STREAM"), uri});
        // The file holds PNG data, and its type says so.
        intent.call("setType", {"image/png"});
        activity.call("startActivity", {intent});
    }
    isProcessing = false;
}

void ShareChanged::reflect(TypeBuilder<ShareChanged>& t) {
    t.field("isProcessing", &ShareChanged::isProcessing)
        .field("shareText", &ShareChanged::shareText)
        .op("Clicked", &ShareChanged::Clicked);
}
GS_REGISTER(ShareChanged)

}  // namespace gs
