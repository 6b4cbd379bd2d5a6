#pragma once
// The maker's social page: in the social network's app when the phone has it, in the browser otherwise.
#include <string>

namespace gs::social {

/// The social network's app.
inline constexpr const char* kAppPackage = "com.facebook.katana";

/// Whether a package of exactly this name is installed, asking the phone's package manager anew.
bool package_present(const std::string& package);

/// Opens the page `page_id`: "fb://page/" + id in the app when it is installed, else the social
/// network's web address + id.
void open_page(const std::string& page_id);

}  // namespace gs::social
