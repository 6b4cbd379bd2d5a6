#pragma once
// What the app is and what it was asked to do that a phone's system would carry out: its identity
// and web services from the project settings, links opened, quitting.
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/core/service.h"

namespace gs::engine {

class AppServices : public Service {
public:
    struct Settings {
        ProjectSettings project;
        std::string data_dir;
        /// Wins over the project's configuration service address when not empty.
        std::string config_url_override;
        bool editor = false;
    };
    explicit AppServices(Settings s) : settings(std::move(s)) {}

    Settings settings;
    std::vector<std::string> opened_urls;
    /// Hands a web link (http or https) to the system's browser; a front end with one sets it.
    /// Without it links are only recorded, as in tests and headless runs.
    std::function<bool(const std::string& url)> browser;
    bool quit = false;
};

}  // namespace gs::engine
