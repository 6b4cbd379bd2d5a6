#include "render/png_write.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace gs::render {

namespace {

struct PngFailure {
    std::string what;
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message ? message : "libpng error";
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(const Picture& picture, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& step) {
        if (error) *error = "cannot write PNG " + path + ": " + step;
        return false;
    };
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3)
        return fail("the picture is empty or its pixels do not match its size");
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return fail("creating the folder " + parent.string() + ": " + ec.message());
    }
    // Written under a temporary name in the same folder and renamed over the final one when whole,
    // so a write that is killed or fails never leaves a cut picture (or a cut copy of an older one)
    // under the name a person opens. The dot and the suffix keep it out of a listing of PNGs.
    if (std::filesystem::is_directory(path, ec)) return fail("opening the file: it is a directory");
    std::filesystem::path final_path(path);
    std::string temp = (parent / ("." + final_path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(std::string("opening the file: ") + std::strerror(errno));
    ::fchmod(fd, 0644);  // mkstemp's 0600 would hide a screenshot from its owner's other tools
    auto drop_temp = [&] { std::filesystem::remove(temp, ec); };
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int e = errno;
        ::close(fd);
        drop_temp();
        return fail(std::string("opening the file: ") + std::strerror(e));
    }
    std::string png_message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        drop_temp();
        return fail("starting the encoder: out of memory");
    }
    // libpng reports errors by jumping back here; nothing with a destructor lives between.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        drop_temp();
        return fail("encoding: " + png_message);
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t row = static_cast<size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.rgb.data() + static_cast<size_t>(y) * row));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // On the disk before the rename, or a crash soon after could leave the final name empty.
    bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    int flush_errno = errno;
    bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) {
        int e = flushed ? errno : flush_errno;
        drop_temp();
        return fail(std::string("closing the file: ") + std::strerror(e));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        drop_temp();
        return fail(std::string("putting the file in place: ") + std::strerror(e));
    }
    return true;
}

#ifdef __EMSCRIPTEN__
// The browser build has no threads: the pictures are written on the game thread, one per poll,
// so between frames (wait and the destructor write what they need at once).
PngWorker::PngWorker() = default;
#else
PngWorker::PngWorker() : thread_([this] { run(); }) {}
#endif

PngWorker::~PngWorker() {
    if (!thread_.joinable()) {
        std::unique_lock lock(mutex_);
        while (write_next(lock)) {}
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t PngWorker::submit(Picture picture, std::string path) {
    uint64_t ticket;
    {
        std::lock_guard lock(mutex_);
        ticket = next_ticket_++;
        jobs_.push_back({ticket, std::move(picture), RawPicture{}, std::move(path)});
    }
    wake_.notify_one();
    return ticket;
}

uint64_t PngWorker::submit(RawPicture raw, std::string path) {
    uint64_t ticket;
    {
        std::lock_guard lock(mutex_);
        ticket = next_ticket_++;
        jobs_.push_back({ticket, Picture{}, std::move(raw), std::move(path)});
    }
    wake_.notify_one();
    return ticket;
}

std::optional<PngResult> PngWorker::poll(uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) write_next(lock);
    auto it = results_.find(ticket);
    if (it == results_.end()) return std::nullopt;
    PngResult r = std::move(it->second);
    results_.erase(it);
    return r;
}

std::vector<uint8_t> PngWorker::spare_buffer() {
    std::lock_guard lock(mutex_);
    return std::move(spare_);
}

size_t PngWorker::pending() {
    std::lock_guard lock(mutex_);
    return jobs_.size() + writing_;
}

PngResult PngWorker::wait(uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (ticket == 0 || ticket >= next_ticket_) return {false, "", "no picture was handed over with that ticket"};
    if (!thread_.joinable())
        while (!results_.count(ticket) && write_next(lock)) {}
    done_.wait(lock, [&] { return results_.count(ticket) > 0; });
    PngResult r = std::move(results_[ticket]);
    results_.erase(ticket);
    return r;
}

bool PngWorker::write_next(std::unique_lock<std::mutex>& lock) {
    if (jobs_.empty()) return false;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++writing_;
    lock.unlock();
    if (!job.raw.rgba.empty()) job.picture = to_picture(job.raw);
    PngResult r;
    r.path = job.path;
    r.ok = write_png(job.picture, job.path, &r.error);
    job.picture = {};
    lock.lock();
    if (!job.raw.rgba.empty()) spare_ = std::move(job.raw.rgba);
    results_[job.ticket] = std::move(r);
    --writing_;
    done_.notify_all();
    return true;
}

void PngWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (!write_next(lock)) return;  // stopping, and nothing is left to write
    }
}

}  // namespace gs::render
