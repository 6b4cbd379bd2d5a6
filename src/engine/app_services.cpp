#include "engine/app_services.h"

#include "platform/app.h"
#include "platform/log.h"
#include "engine/engine.h"

namespace gs::app {
namespace {
engine::Engine& eng() { return engine::Engine::current(); }
}  // namespace

const std::string& version() { return eng().options().version; }
const std::string& identifier() { return eng().options().identifier; }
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
