/*
 * Chooses between the app's own link and a web address by walking Android's installed-package list
 * through Java calls. Any missing object along the way counts as not installed, so open_page falls
 * back to the web address.
 */
#include "game/frontend/SocialLinks.h"

#include "platform/android.h"
#include "platform/app.h"

namespace gs::social {

bool package_present(const std::string& package) {
    android::Object activity = android::current_activity();
    if (!activity) return false;
    android::Object manager = activity.call("getPackageManager").as_object();
    if (!manager) return false;
    android::Object list = manager.call("getInstalledPackages", {0}).as_object();
    if (!list) return false;
    const int size = list.call("size").as_int(0);
    if (size <= 0) return false;
    for (int i = 0; i < size; ++i) {
        android::Object info = list.call("get", {i}).as_object();
        // Needs the whole name to match, so a longer name that merely starts with it does not
        // count; null entries are passed over.
        if (info && info.get("packageName").as_string() == package) return true;
    }
    return false;
}

void open_page(const std::string& page_id) {
    if (package_present(kAppPackage)) app::open_url("fb://page/" + page_id);
    else app::open_url(app::social_address() + page_id);
}

}  // namespace gs::social
