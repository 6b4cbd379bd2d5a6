#pragma once
// The phone's Java side as this machine simulates it: a small table of the classes and methods the
// game reaches, the installed packages as a setting, and a share sheet that records what it was
// handed. Whatever the table does not hold is answered as a phone without that class would.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/service.h"
#include "platform/android.h"

namespace gs::android::detail {

/// A simulated Java object: its class and what its methods have stored in it.
struct Instance {
    std::string cls;
    std::string text;                     // a Uri's address, a package's name
    std::string action, type;             // an intent's
    std::map<std::string, Value> extras;  // an intent's, by key
    std::vector<std::string> items;       // a list of installed packages, read when it was made
};

}  // namespace gs::android::detail

namespace gs::engine {

/// One intent the share sheet was given.
struct SharedIntent {
    std::string action, type, text, stream;
};

class AndroidSim : public Service {
public:
    explicit AndroidSim(std::vector<std::string> packages = {}) : installed_packages(std::move(packages)) {}
    /// The installed packages, as the package manager lists them.
    std::vector<std::string> installed_packages;
    /// The intents started through the activity, oldest first.
    std::vector<SharedIntent> share_sheet;
    /// Times the app's sound-pool plugin was started.
    int sound_pool_starts = 0;

    /// The running activity, the same object for the whole run.
    const std::shared_ptr<android::detail::Instance>& activity();

private:
    std::shared_ptr<android::detail::Instance> activity_;
};

/// Splits "a,b,c" into package names (spaces around each dropped, empty ones skipped); nullopt
/// and the bad name in `error` when one is not a package name (letters, digits, '_' and '.').
std::optional<std::vector<std::string>> parse_package_list(const std::string& list, std::string* error);

}  // namespace gs::engine
