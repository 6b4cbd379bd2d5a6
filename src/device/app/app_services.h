#pragma once
// What the app was asked to do that a phone's system would carry out: links opened, quitting.
#include <string>
#include <vector>

namespace gs::engine {

struct AppRequests {
    std::vector<std::string> opened_urls;
    bool quit = false;
};

}  // namespace gs::engine
