#pragma once
// The app's project settings (project.json in the assets): who the app is and where its web
// services are. The engine knows no product: everything here comes from the file.
#include <string>
#include <string_view>

namespace gs::engine {

struct ProjectSettings {
    /// The package identifier and the version text.
    std::string identifier, version;
    /// The app store's web address (no trailing slash) and the maker's id there.
    std::string store_address, developer_id;
    /// The social network's web address (ending in '/'), to which a page id is appended.
    std::string social_address;
    /// The remote-configuration service; an empty url means none.
    struct ConfigService {
        std::string url, spreadsheet_id, worksheet;
    } config_service;
};

/// An http:// or https:// address: what every link and request built on a setting must be, so that
/// a file path or another scheme never receives what is meant for a web page or service.
bool is_web_address(std::string_view text);

/// Reads `path` (JSON, comments allowed). A missing file gives ProjectSettings{}; a bad one throws
/// LoadError naming the file and the key.
ProjectSettings read_project_settings(const std::string& path);

}  // namespace gs::engine
