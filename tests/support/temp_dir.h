#pragma once
// The one way tests make a folder of their own: unique per object, under the system's temporary
// directory, and gone with everything in it when the object goes.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace gs::testing {

/// A directory that lives as long as the object.
class TempDir {
public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "gigastomp-test-XXXXXX").string();
        // An empty path would put the test's files in the working directory instead.
        if (!mkdtemp(t.data()))
            throw std::runtime_error("cannot make a folder like " + t + ": " + std::strerror(errno));
        path_ = t;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return (std::filesystem::path(path_) / rel).string(); }
    void write(const std::string& rel, const std::string& text) const {
        auto p = std::filesystem::path(path_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

private:
    std::string path_;
};

/// A file's bytes, or "" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string out;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) out.append(buf, static_cast<size_t>(in.gcount()));
    return out;
}

}  // namespace gs::testing
