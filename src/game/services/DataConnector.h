#pragma once
// The remote configuration: one fetch of the spreadsheet web service's configuration rows when the
// cross-promotion object starts, the row of this app copied into the preference store, and the
// collision statistics upload, which stays switched off.
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/web.h"

namespace gs {

class DataConnector : public Component {
public:
    // Settings. Left empty in the scene: the service's address, spreadsheet and worksheet come
    // from the project settings (or --config-url) and the password from the environment or the
    // data dir, at the start of each request.
    std::string webServiceUrl;
    std::string spreadsheetId;
    std::string worksheetName;
    std::string password;  // a secret: not registered, so no dump or scenario prints it
    float maxWaitTime = 10;
    std::string statisticsWorksheetName = "Statistics";
    bool debugMode = false;

    bool updating = false;
    std::string currentStatus;
    std::vector<json::Value> ssObjects;
    bool saveToGS = false;

    /// What replaces the password in logged addresses.
    static constexpr const char* kPasswordMask = "********";

    void awake() override;

    void Connect();
    Routine GetData();
    void LoadDataContainer(const std::vector<json::Value>& rows);
    void SaveDataOnTheCloud(const std::string& ballName, float collisionMagnitude);
    Routine SendData(std::string ballName, float collisionMagnitude);

    /// The address of one request: the service, then ssid, sheet, pass, the extra pairs and the
    /// action, each value percent-encoded. `masked` puts kPasswordMask where the password goes.
    std::string request_address(const std::string& sheet, const std::vector<std::pair<std::string, std::string>>& extra,
                                const std::string& action, bool masked) const;

    static void reflect(TypeBuilder<DataConnector>& t);

private:
    void take_settings();
};

}  // namespace gs
