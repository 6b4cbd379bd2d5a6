#pragma once
// The remote-configuration web service: answers GetData with a worksheet's rows as JSON objects
// (every value a string) and SetData by appending to a worksheet.
#include <memory>
#include <string>
#include <vector>

#include "tools/config_server/sheet.h"

namespace gs::config_server {

struct ConfigServerOptions {
    std::string sheet_dir;  // folder of NAME.csv worksheets
    std::string ssid;       // the spreadsheet's id; empty: the folder's name
    std::string password;   // never empty
    std::string host = "127.0.0.1";
    int port = 0;                   // 0: any free port
    size_t threads = 4;             // event loops; each serves many connections at once
    size_t max_connections = 4096;  // open at once; one more is accepted and closed at once
    int timeout_ms = 5000;          // a connection silent this long is closed (whole seconds)
    int head_timeout_ms = 5000;     // a request head must be whole this long after the connection
                                    // opened or its previous answer went out
    size_t max_head_bytes = 16384;  // of a request head; a larger one is answered 431 and cut
    size_t max_headers = 64;        // header lines of one request; more are answered 431
    size_t max_value_bytes = 1024;  // of each SetData value
};

class ConfigServer {
public:
    /// Loads the spreadsheet and binds; nullptr with `error` (file, line, column) when either fails.
    static std::unique_ptr<ConfigServer> create(const ConfigServerOptions& options, std::string& error);
    ~ConfigServer();
    int port() const;
    /// Serves until stop(); call from one thread.
    void run();
    /// Safe from any thread; run() returns soon after.
    void stop();

private:
    struct Impl;
    explicit ConfigServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// "http://HOST:PORT", an IPv6 address in brackets ("http://[::1]:8080").
std::string http_address(const std::string& host, int port);

/// Equal texts in time that depends only on the length of `expected`.
bool same_secret(const std::string& given, const std::string& expected);

/// `gigastomp config-server` once its options are read: the password from `password_file`, else
/// $GIGASTOMP_CONFIG_PASSWORD, else DATA_DIR/config-password; serves until SIGINT or SIGTERM and
/// returns the exit code.
int serve_until_signalled(ConfigServerOptions opts, const std::string& password_file, const std::string& data_dir);

}  // namespace gs::config_server
