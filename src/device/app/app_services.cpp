#include "device/app/app_services.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/web.h"
#include "engine/engine.h"

namespace gs::app {
namespace {
engine::Engine& eng() { return engine::Engine::current(); }
}  // namespace

const std::string& version() { return eng().options().version; }
const std::string& identifier() { return eng().options().identifier; }
const std::string& store_address() { return eng().options().store_address; }
const std::string& developer_id() { return eng().options().developer_id; }
const std::string& social_address() { return eng().options().social_address; }

// Query values are percent-encoded: an identifier or id from a settings file may hold any text.
std::string store_page() { return store_address() + "/store/apps/details?id=" + web::percent_encode(identifier()); }
std::string developer_page() { return store_address() + "/store/apps/developer?id=" + web::percent_encode(developer_id()); }
const ConfigService& config_service() {
    static ConfigService service;
    const engine::EngineOptions& o = eng().options();
    service.url = o.config_url_override.empty() ? o.config_url : o.config_url_override;
    service.spreadsheet_id = o.config_spreadsheet_id;
    service.worksheet = o.config_worksheet;
    return service;
}

// The same sources, in the same order, as config-server's, so one setting serves both.
std::string config_password() {
    if (const char* env = std::getenv("GIGASTOMP_CONFIG_PASSWORD"); env && *env) return env;
    if (data_dir().empty()) return "";
    std::ifstream in(std::filesystem::path(data_dir()) / "config-password", std::ios::binary);
    if (!in) return "";
    std::stringstream ss;
    ss << in.rdbuf();
    std::string out = ss.str();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

const std::string& data_dir() { return eng().options().data_dir; }
bool is_editor() { return eng().options().editor; }
void open_url(const std::string& url) {
    eng().app().opened_urls.push_back(url);
    log::info("Opening link: ", url);
}
void quit() {
    eng().app().quit = true;
    log::info("Application quit");
}
bool quit_requested() { return eng().app().quit; }
int screen_width() { return eng().input().screen().width; }
int screen_height() { return eng().input().screen().height; }
float screen_dpi() { return eng().input().screen().dpi; }

}  // namespace gs::app
