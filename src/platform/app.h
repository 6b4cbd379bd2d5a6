#pragma once
// Application services: identity, data directory, links, quitting, screen.
#include <string>

namespace gs::app {

/// The build's version text ("1.0").
const std::string& version();
/// The package identifier (project.json's "identifier").
const std::string& identifier();
/// The app store's web address, without a trailing slash; empty when the project names none.
const std::string& store_address();
/// The maker's developer id on the store.
const std::string& developer_id();
/// This app's page in the store: the store address, "/store/apps/details", "id" = identifier();
/// empty without a store address.
std::string store_page();
/// The maker's page in the store: "/store/apps/developer", "id" = developer_id().
std::string developer_page();
/// The social network's web address, ending in "/", to which a page id is appended.
const std::string& social_address();
/// The remote-configuration web service, from the project settings ("configService") and the
/// command line's --config-url; any part may be empty when nothing sets it.
struct ConfigService {
    std::string url;             ///< base address, without query
    std::string spreadsheet_id;  ///< sent as ssid
    std::string worksheet;       ///< the worksheet of the configuration rows
};
const ConfigService& config_service();
/// The service's password: $GIGASTOMP_CONFIG_PASSWORD, else the data dir's `config-password` file
/// (line ends dropped); empty when neither holds one. A secret: never log it.
std::string config_password();
/// Persistent per-user data directory (created on first use).
const std::string& data_dir();
/// Where the game's pictures go: the data dir's `screenshots/` folder, as an absolute path ending
/// in '/' (it is handed to other apps, which do not share our working directory); empty when the
/// run has no data dir. The folder is made by whatever writes the first picture there.
std::string screenshots_dir();
/// True inside the development editor; the headless and desktop builds are players.
bool is_editor();
/// Asks the system to open a web address (recorded and logged; headless builds open nothing).
/// A link without a scheme ("page", "/path") is refused with a warning.
void open_url(const std::string& url);
/// Ends the run once this frame has finished and the preference store has committed.
void quit();
bool quit_requested();
int screen_width();
int screen_height();
float screen_dpi();

}  // namespace gs::app
