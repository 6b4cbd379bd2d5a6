#pragma once
// Application services: identity, data directory, links, quitting, screen.
#include <string>

namespace gs::app {

/// The build's version text ("1.0").
const std::string& version();
/// The package identifier ("org.gigastomp.game").
const std::string& identifier();
/// Persistent per-user data directory (created on first use).
const std::string& data_dir();
/// True inside the development editor; the headless and desktop builds are players.
bool is_editor();
/// Asks the system to open a web address (recorded and logged; headless builds open nothing).
void open_url(const std::string& url);
/// Ends the run at the end of this frame.
void quit();
bool quit_requested();
int screen_width();
int screen_height();
float screen_dpi();

}  // namespace gs::app
