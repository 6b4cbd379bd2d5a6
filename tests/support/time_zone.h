#pragma once
// Runs a test in a given time zone (the TZ variable), and puts the earlier one back afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace gs::testing {

class TimeZone {
public:
    explicit TimeZone(const std::string& tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        set(tz);
    }
    ~TimeZone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    void set(const std::string& tz) {
        ::setenv("TZ", tz.c_str(), 1);
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

}  // namespace gs::testing
