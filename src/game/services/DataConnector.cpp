/*
 * Runs two coroutines against one web service, each polling its request once a frame until it ends
 * or maxWaitTime is reached. GetData fetches the configuration rows, and LoadDataContainer copies
 * values from one of them into the preference store, where the update prompt reads the version.
 * SendData uploads one collision as a name and a speed, and SaveDataOnTheCloud starts it only
 * while saveToGS is on. Both coroutines call take_settings before request_address, because the
 * address is built from the fields it fills.
 */
#include "game/services/DataConnector.h"

#include <cstdio>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace gs {

namespace {

// The inner quotes belong to the body: the refusal arrives as a JSON string, and GetData compares
// the whole body with this.
constexpr const char* kIncorrectPassword = "\"Incorrect Password.\"";
// The body goes to the log: a line of it stays one line, and a huge answer does not flood it.
constexpr size_t kLoggedBodyBytes = 4096;

// Escapes control characters and cuts long bodies: one of 5000 bytes gives its first 4096, then
// "... (5000 bytes)".
std::string loggable(const std::string& body) {
    std::string out;
    const size_t n = std::min(body.size(), kLoggedBodyBytes);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Plain char may be signed: bytes from 0x80 up, as in UTF-8 text, would then be negative,
        // pass the c < 0x20 test and be escaped.
        unsigned char c = static_cast<unsigned char>(body[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    if (body.size() > n) out += "... (" + std::to_string(body.size()) + " bytes)";
    return out;
}

}  // namespace

// Uploads begin switched off, so SaveDataOnTheCloud drops its calls until saveToGS is set.
void DataConnector::awake() {
    currentStatus = "Offline";
    saveToGS = false;
}

// Fills only empty fields, so a value set in the scene wins and one taken here stays for later
// requests.
void DataConnector::take_settings() {
    const app::ConfigService& s = app::config_service();
    if (webServiceUrl.empty()) webServiceUrl = s.url;
    if (spreadsheetId.empty()) spreadsheetId = s.spreadsheet_id;
    if (worksheetName.empty()) worksheetName = s.worksheet;
    if (password.empty()) password = app::config_password();
}

std::string DataConnector::request_address(const std::string& sheet,
                                           const std::vector<std::pair<std::string, std::string>>& extra,
                                           const std::string& action, bool masked) const {
    // The values are encoded: a password holding & or # would otherwise end its own field or the
    // whole query, and the service would see another request than the one meant.
    std::string url = webServiceUrl + "?ssid=" + web::percent_encode(spreadsheetId) +
                      "&sheet=" + web::percent_encode(sheet) +
                      "&pass=" + (masked ? std::string(kPasswordMask) : web::percent_encode(password));
    // A val1 of "a&b" becomes &val1=a%26b. Keys and the action go in unencoded, so callers must
    // pass plain names.
    for (const auto& [key, value] : extra) url += "&" + key + "=" + web::percent_encode(value);
    return url + "&action=" + action;
}

void DataConnector::Connect() { start_routine(GetData()); }

Routine DataConnector::GetData() {
    take_settings();
    if (webServiceUrl.empty()) {
        log::warning(
            "DataConnector: no web service address (configService.url in assets/project.json, or "
            "--config-url): no remote configuration this run");
        updating = false;
        co_return;
    }
    if (debugMode) log::info("Connecting to webservice on ", request_address(worksheetName, {}, "GetData", true));
    web::Request www = web::get(request_address(worksheetName, {}, "GetData", false));
    float elapsed = 0;
    currentStatus = "Stablishing Connection... ";
    bool timed_out = false;
    // Time is added before the check: at 0.25 s a frame and a limit of 10, the 39th pass reaches
    // 9.75 and waits, the 40th reaches 10 and gives up.
    while (!www.done()) {
        elapsed += time::delta();
        if (elapsed < maxWaitTime) {
            co_await next_frame();
            continue;
        }
        currentStatus = "Max wait time reached, connection aborted.";
        log::info(currentStatus);
        updating = false;
        // Given up means stopped: a transfer left running would hold a connection and the
        // engine's real-time pacing for nothing.
        www.cancel();
        timed_out = true;
        break;
    }
    if (!timed_out && www.error().empty()) {
        log::info(log::num(elapsed), " : ", loggable(www.text()));
        currentStatus = "Connection stablished, parsing data...";
        // Tested before parsing: the refusal is itself valid JSON but no array, so it would
        // otherwise be reported as a data error.
        if (www.text() == kIncorrectPassword) {
            currentStatus = "Connection error: Incorrect Password.";
            log::error(currentStatus);
            updating = false;
            co_return;
        }
        json::ParseResult parsed = json::parse(www.text());
        if (!parsed || !parsed.value->is_array()) {
            currentStatus = "Data error: could not parse retrieved data as json.";
            log::error(currentStatus);
            updating = false;
            co_return;
        }
        ssObjects = parsed.value->items();
        currentStatus = "Data Successfully Retrieved!";
        updating = false;
        LoadDataContainer(ssObjects);
        co_return;
    }
    currentStatus =
        "Connection error after" + log::num(elapsed) + "seconds: " + (timed_out ? std::string() : www.error());
    log::error(currentStatus);
    updating = false;
}

// Takes the first row whose bundleIdentifier equals this app's identifier, or the very first row
// when none matches. An empty list leaves the stored preferences as they were.
void DataConnector::LoadDataContainer(const std::vector<json::Value>& rows) {
    log::info("Lenght count ", rows.size());
    if (rows.empty()) return;
    const json::Value* chosen = &rows.front();
    const std::string& id = app::identifier();
    for (const json::Value& row : rows) {
        std::optional<json::Value> bundle = row.get("bundleIdentifier");
        if (bundle && bundle->text() == id) {
            log::info("cubdle identifier ", bundle->text());
            chosen = &row;
            break;
        }
    }
    auto text = [chosen](const char* key) {
        std::optional<json::Value> v = chosen->get(key);
        return v ? v->text() : std::string();
    };
    const std::string links = text("MoreGamesLink");
    const std::string images = text("moreGamesImageLink");
    const std::string version = text("Version");
    // Links and images are replaced together or not at all: if either is empty, the pair stored
    // earlier stays.
    if (!images.empty() && !links.empty()) {
        prefs::set_string("MoreGamesLinks", links);
        prefs::set_string("MoreGameImageLink", images);
    }
    // Written even when the row has no Version: the empty string then replaces the old value, and
    // UpDateGame takes empty as no update.
    prefs::set_string("Version", version);
    log::info("version ", version);
}

void DataConnector::SaveDataOnTheCloud(const std::string& ballName, float collisionMagnitude) {
    if (!saveToGS) return;
    start_routine(SendData(ballName, collisionMagnitude));
}

// The name is taken by value so that the coroutine owns its copy, as the caller's string may be
// gone when it runs on.
Routine DataConnector::SendData(std::string ballName, float collisionMagnitude) {
    take_settings();
    if (webServiceUrl.empty()) co_return;
    const std::vector<std::pair<std::string, std::string>> values = {{"val1", ballName},
                                                                     {"val2", log::num(collisionMagnitude)}};
    if (debugMode) log::info("Connection String: ", request_address(statisticsWorksheetName, values, "SetData", true));
    web::Request www = web::get(request_address(statisticsWorksheetName, values, "SetData", false));
    float elapsed = 0;
    while (!www.done()) {
        elapsed += time::delta();
        if (elapsed >= maxWaitTime) {
            www.cancel();
            co_return;
        }
        co_await next_frame();
    }
    // The answer ("RCVD OK", or a refused password) changes nothing.
}

void DataConnector::reflect(TypeBuilder<DataConnector>& t) {
    t.field("webServiceUrl", &DataConnector::webServiceUrl)
        .field("spreadsheetId", &DataConnector::spreadsheetId)
        .field("worksheetName", &DataConnector::worksheetName)
        .field("maxWaitTime", &DataConnector::maxWaitTime)
        .field("statisticsWorksheetName", &DataConnector::statisticsWorksheetName)
        .field("debugMode", &DataConnector::debugMode)
        .state("updating", &DataConnector::updating)
        .state("currentStatus", &DataConnector::currentStatus)
        .state("saveToGS", &DataConnector::saveToGS)
        .op("Connect", &DataConnector::Connect);
}
GS_REGISTER(DataConnector)

}  // namespace gs
