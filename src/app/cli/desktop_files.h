#pragma once
// The desktop's two files: the player's settings ($XDG_CONFIG_HOME/gigastomp/settings.conf, written
// with the defaults on the first run and never rewritten), and the window's last place
// ($XDG_STATE_HOME/gigastomp/window.conf, the game's to write when its window closes).
#include <optional>
#include <string>

#include "desktop/settings.h"

namespace gs::cli {

/// $XDG_CONFIG_HOME/gigastomp, else $HOME/.config/gigastomp; "" when neither is set.
std::string config_dir();

/// The settings in `dir`'s settings.conf, writing the defaults there first when it is missing. A
/// file that cannot be read, and each line of it that is wrong, is a warning naming it; what
/// cannot be read keeps its default.
desktop::DesktopSettings load_desktop_settings(const std::string& dir);

/// The placement in `dir`'s window.conf; none when there is none or it is not whole.
std::optional<desktop::WindowPlacement> load_placement(const std::string& dir);
/// Writes it whole or not at all (a temporary file renamed into place); false and a warning.
bool save_placement(const std::string& dir, const desktop::WindowPlacement& p);

}  // namespace gs::cli
