#pragma once
// Pictures to PNG files, and a worker that encodes them off the game thread: a frame hands its
// picture over and goes on, and asks later whether the file was written.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "render/frame.h"

namespace gs::render {

/// Writes 24-bit RGB, fast compression, no row filters; false and the step and path in `error`.
bool write_png(const Picture& picture, const std::string& path, std::string* error);

/// What became of one picture handed to a PngWorker.
struct PngResult {
    bool ok = false;
    std::string path;
    std::string error;  // names the step that failed and the path
};

/// One thread that writes pictures in the order they were handed over.
class PngWorker {
public:
    PngWorker();
    ~PngWorker();  // writes what is still waiting, then stops
    PngWorker(const PngWorker&) = delete;
    PngWorker& operator=(const PngWorker&) = delete;

    /// Takes the picture (moved, not copied) and returns a ticket for its result.
    uint64_t submit(Picture picture, std::string path);
    /// The same for a picture as read back: it is turned into RGB rows on the worker too.
    uint64_t submit(RawPicture raw, std::string path);
    /// The result once written, each result handed out once.
    std::optional<PngResult> poll(uint64_t ticket);
    /// Blocks until that picture is written.
    PngResult wait(uint64_t ticket);
    /// The memory of a raw picture already converted, for the next read back (empty when none).
    std::vector<uint8_t> spare_buffer();
    /// Pictures handed over and not yet written.
    size_t pending();

private:
    struct Job {
        uint64_t ticket;
        Picture picture;
        RawPicture raw;  // converted into `picture` first when it holds pixels
        std::string path;
    };
    void run();
    /// Writes the oldest waiting picture (the lock is let go meanwhile); false when none waits.
    bool write_next(std::unique_lock<std::mutex>& lock);
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    std::map<uint64_t, PngResult> results_;
    uint64_t next_ticket_ = 1;
    size_t writing_ = 0;
    std::vector<uint8_t> spare_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace gs::render
