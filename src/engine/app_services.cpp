/*
 * Answers the game's questions about the application from the current engine's options, with fixed
 * values for the screen and the editor flag. Opening a link or quitting only records the request
 * in the engine's app state and logs it, so other code must act on it. All but the fixed values
 * need a running engine.
 */
#include "engine/app_services.h"

#include <cctype>

#include "platform/app.h"
#include "platform/log.h"
#include "engine/engine.h"

namespace gs::app {
namespace {
engine::Engine& eng() { return engine::Engine::current(); }
}  // namespace

const std::string& version() { return eng().options().version; }
const std::string& identifier() { return eng().options().identifier; }
const std::string& store_address() { return eng().options().store_address; }
const std::string& developer_id() { return eng().options().developer_id; }

namespace {
// Query values are percent-encoded: an identifier or id from a settings file may hold any text.
std::string query_value(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char because a negative value would break isalnum and the index into `hex`.
    // A space, 0x20, has the halves 2 and 0 and becomes "%20".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

std::string store_page() { return store_address() + "/store/apps/details?id=" + query_value(identifier()); }
std::string developer_page() { return store_address() + "/store/apps/developer?id=" + query_value(developer_id()); }
const std::string& data_dir() { return eng().options().data_dir; }
bool is_editor() { return false; }
void open_url(const std::string& url) {
    eng().app().opened_urls.push_back(url);
    log::info("Opening link: ", url);
}
void quit() {
    eng().app().quit = true;
    log::info("Application quit");
}
bool quit_requested() { return eng().app().quit; }
int screen_width() { return 1920; }
int screen_height() { return 1080; }
float screen_dpi() { return 160; }

}  // namespace gs::app
