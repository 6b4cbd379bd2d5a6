#include "engine/assets/project_settings.h"

#include <filesystem>
#include <utility>

#include "engine/assets/scene_loader.h"

namespace gs::engine {

bool is_web_address(std::string_view text) {
    // A scheme is case-insensitive ("HTTPS://" names the same thing), as the web requests read it.
    auto starts = [text](std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return starts("https://") || starts("http://");
}

namespace {

const char* const kShape = "{\"identifier\": TEXT, \"version\": TEXT, \"store\": URL, \"developer\": TEXT}";

// The texts of `j` named in `fields` (absent ones keep their value); `where` prefixes the key in errors.
void read_texts(const nlohmann::json& j, const std::string& path, const std::string& where,
                std::initializer_list<std::pair<const char*, std::string*>> fields) {
    for (auto [key, out] : fields) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        if (!it->is_string()) throw LoadError(path + ": " + where + key + ": expected a text");
        *out = it->get<std::string>();
    }
}

void require_web_address(const std::string& path, const std::string& key, const std::string& value) {
    if (!is_web_address(value))
        throw LoadError(path + ": " + key + ": expected an http:// or https:// address, got \"" + value + "\"");
}

}  // namespace

ProjectSettings read_project_settings(const std::string& path) {
    ProjectSettings p;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return p;
    nlohmann::json j = read_json_file(path);
    if (!j.is_object()) throw LoadError(path + ": expected " + kShape);
    read_texts(j, path, "",
               {{"identifier", &p.identifier},
                {"version", &p.version},
                {"store", &p.store_address},
                {"developer", &p.developer_id},
                {"social", &p.social_address}});
    // Every store link is built on this address: one that is not a web address would send each of
    // them somewhere else.
    if (j.contains("store")) require_web_address(path, "store", p.store_address);
    while (!p.store_address.empty() && p.store_address.back() == '/') p.store_address.pop_back();
    if (j.contains("developer") && p.developer_id.empty())
        throw LoadError(path + ": developer: expected the maker's id on the store, got \"\"");
    // A page id is appended to it and the result opened: it must name a web page.
    if (j.contains("social")) {
        require_web_address(path, "social", p.social_address);
        if (p.social_address.back() != '/') p.social_address += '/';
    }
    if (auto it = j.find("configService"); it != j.end()) {
        if (!it->is_object())
            throw LoadError(path +
                            ": configService: expected {\"url\": URL, \"spreadsheetId\": TEXT, \"worksheet\": TEXT}");
        ProjectSettings::ConfigService& c = p.config_service;
        read_texts(*it, path, "configService.",
                   {{"url", &c.url}, {"spreadsheetId", &c.spreadsheet_id}, {"worksheet", &c.worksheet}});
        // Secrets ride in the query of every request to this address: a plain file path or another
        // scheme would hand them to whatever that names.
        if (!c.url.empty()) require_web_address(path, "configService.url", c.url);
    }
    return p;
}

}  // namespace gs::engine
