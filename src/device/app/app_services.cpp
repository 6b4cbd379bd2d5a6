#include "device/app/app_services.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/core/files.h"
#include "engine/input/input.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/web.h"

namespace gs::app {
namespace {
engine::AppServices& svc() { return engine::service<engine::AppServices>(); }
const engine::ProjectSettings& project() { return svc().settings.project; }
}  // namespace

const std::string& version() { return project().version; }
const std::string& identifier() { return project().identifier; }
const std::string& store_address() { return project().store_address; }
const std::string& developer_id() { return project().developer_id; }
const std::string& social_address() { return project().social_address; }

// Query values are percent-encoded: an identifier or id from a settings file may hold any text. An
// app without a store address has no store pages, rather than links to a path of this machine.
std::string store_page() {
    return store_address().empty() ? ""
                                   : store_address() + "/store/apps/details?id=" + web::percent_encode(identifier());
}
std::string developer_page() {
    return store_address().empty()
               ? ""
               : store_address() + "/store/apps/developer?id=" + web::percent_encode(developer_id());
}
const ConfigService& config_service() {
    static ConfigService service;
    const engine::AppServices::Settings& s = svc().settings;
    service.url = s.config_url_override.empty() ? s.project.config_service.url : s.config_url_override;
    service.spreadsheet_id = s.project.config_service.spreadsheet_id;
    service.worksheet = s.project.config_service.worksheet;
    return service;
}

// The same sources, in the same order, as config-server's, so one setting serves both.
std::string config_password() {
    if (const char* env = std::getenv("GIGASTOMP_CONFIG_PASSWORD"); env && *env) return env;
    if (data_dir().empty()) return "";
    const std::string file = (std::filesystem::path(data_dir()) / "config-password").string();
    std::string error;
    // A FIFO in its place would hold the game at its start.
    if (!engine::check_regular_file(file, error, engine::IfMissing::Allow)) {
        log::error("Config password not read: ", error);
        return "";
    }
    auto text = engine::read_regular_file(file, error, 4096);
    if (!text) {
        if (std::error_code ec; std::filesystem::exists(file, ec)) log::error("Config password not read: ", error);
        return "";
    }
    std::string out = std::move(*text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

const std::string& data_dir() { return svc().settings.data_dir; }
std::string screenshots_dir() {
    if (data_dir().empty()) return "";
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(data_dir(), ec);
    if (ec) dir = data_dir();
    return ((dir / "screenshots").lexically_normal() / "").string();
}
bool is_editor() { return svc().settings.editor; }
namespace {
// A link names its scheme ("https:", "fb:"); anything else would be opened as a path of whatever
// the system takes it to be relative to.
bool has_scheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(url[0])) return false;
    for (size_t i = 1; i < colon; ++i)
        if (!alpha(url[i]) && !(url[i] >= '0' && url[i] <= '9') && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return false;
    return true;
}
}  // namespace

void open_url(const std::string& url) {
    if (!has_scheme(url)) {
        log::warning("Not opening \"", url, "\": a link names its scheme (https://...)");
        return;
    }
    svc().opened_urls.push_back(url);
    log::info("Opening link: ", url);
    // Only web pages go to the browser: another scheme would start whatever program claims it.
    const std::string scheme = url.substr(0, url.find(':'));
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return t;
    };
    const std::string s = lower(scheme);
    if (svc().browser && (s == "http" || s == "https") && !svc().browser(url))
        log::warning("The browser did not open \"", url, "\"");
}
void quit() {
    svc().quit = true;
    log::info("Application quit");
}
bool quit_requested() { return svc().quit; }
int screen_width() { return engine::service<engine::InputService>().screen().width; }
int screen_height() { return engine::service<engine::InputService>().screen().height; }
float screen_dpi() { return engine::service<engine::InputService>().screen().dpi; }

}  // namespace gs::app
