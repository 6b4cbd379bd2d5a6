#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace gs::testing {

/// A directory that lives as long as the object.
class TempDir {
public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "gigastomp-test-XXXXXX").string();
        path_ = mkdtemp(t.data()) ? t : std::string();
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

}  // namespace gs::testing
