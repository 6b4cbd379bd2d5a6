// PNG files as written, read back with libpng on its own: the same pixels, and errors that name
// the step and the path.
#include <gtest/gtest.h>
#include <png.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "render/png_write.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// Appends the pixels row by row, three bytes each, so rgb ends up w * h * 3 long. The casts wrap
// modulo 256: at y = 22 the green is 286, stored as 30. Red follows x, green y and blue both, so
// swapped channels or flipped rows would show in a comparison.
render::Picture gradient(int w, int h) {
    render::Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgb.insert(p.rgb.end(), {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13),
                                       static_cast<uint8_t>((x ^ y) * 5)});
    return p;
}

// Gives an empty picture of width 0 when the file is missing or is no readable PNG, so callers see
// a failed read as a plain mismatch.
render::Picture decode(const std::string& path) {
    // libpng's simplified reader wants the struct zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    render::Picture out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: 37 x 23
    // in RGB is 2553 bytes.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, as Picture holds them. A failed read
    // may have filled part of the buffer, so the whole result is dropped.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) out = {};
    return out;
}

TEST(PngWrite, WrittenFileDecodesToTheSamePixels) {
    TempDir dir;
    render::Picture p = gradient(37, 23);  // odd sizes: rows are not padded
    // Neither deep nor folder exists yet, so the write has to make both.
    std::string path = dir.file("deep/folder/shot.png");
    std::string error;
    ASSERT_TRUE(render::write_png(p, path, &error)) << error;
    render::Picture back = decode(path);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 23);
    EXPECT_EQ(back.rgb, p.rgb);
}

TEST(PngWrite, FailuresNameTheStepAndThePath) {
    TempDir dir;
    // A regular file stands where the first case needs a folder. The second case names a folder as
    // the file itself, and the third brings 3 bytes where 4 x 4 pixels need 48.
    dir.write("file", "x");
    struct Case {
        render::Picture picture;
        std::string path, step;
    };
    Case cases[] = {
        {gradient(4, 4), dir.file("file/under-a-file.png"), "creating the folder"},
        {gradient(4, 4), dir.path(), "opening the file"},
        {render::Picture{4, 4, {1, 2, 3}}, dir.file("short.png"), "do not match its size"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(render::write_png(c.picture, c.path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.step), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("short.png")));
}

// Directory iteration has no fixed order, so the names are sorted to compare as a list. A leftover
// temporary file would show up here too.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A linear congruential generator with a fixed seed, so each run gets the same bytes. The unsigned
// product wraps at 32 bits, and the top byte is taken because the low bits of such a generator
// repeat quickly.
render::Picture noise(int w, int h) {
    render::Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    uint32_t x = 12345;
    for (uint8_t& b : p.rgb) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return p;
}

// A full disk, as a file size limit shows it, in a child of its own: the picture does not fit.
bool write_under_limit(const render::Picture& p, const std::string& path, rlim_t limit) {
    pid_t child = fork();
    if (child == 0) {
        // Only the soft limit is lowered, and only in the child, so the test process keeps its
        // own.
        rlimit r{limit, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &r);
        // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the
        // write fail with an error that write_png can report.
        signal(SIGXFSZ, SIG_IGN);
        std::string error;
        bool ok = render::write_png(p, path, &error);
        // Exit codes: 0 for written, 1 for a failure whose message starts as expected, 2 for one
        // with another message. _exit skips the exit handlers and static destructors the child
        // inherited, which would otherwise clean up things the parent still uses.
        _exit(ok ? 0 : error.find("cannot write PNG " + path + ": encoding") == 0 ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the failure names the step and the path";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PngWrite, AWriteThatFailsLeavesNoPartOfItUnderTheFinalNameNorATemporaryFile) {
    const render::Picture big = noise(256, 256);  // ~200 KB that hardly compress
    struct Case {
        const char* what;
        bool older_picture;  // one already stands under the final name
    };
    for (const Case& c : {Case{"a new name", false}, Case{"over an older picture", true}}) {
        TempDir dir;
        const std::string path = dir.file("shot.png");
        const render::Picture older = gradient(8, 8);
        if (c.older_picture) {
            ASSERT_TRUE(render::write_png(older, path, nullptr));
        }
        // The pixels alone are 256 * 256 * 3 = 196608 bytes against a limit of 65536, so the write
        // breaks off partway.
        EXPECT_FALSE(write_under_limit(big, path, 64 * 1024)) << c.what;
        EXPECT_EQ(names_in(dir.path()),
                  c.older_picture ? std::vector<std::string>{"shot.png"} : std::vector<std::string>{})
            << c.what;
        if (c.older_picture) {
            EXPECT_EQ(decode(path).rgb, older.rgb) << "the older picture is whole";
        }
        // With room, the same write puts the whole picture there and nothing else.
        EXPECT_TRUE(write_under_limit(big, path, RLIM_INFINITY)) << c.what;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shot.png"});
        EXPECT_EQ(decode(path).rgb, big.rgb);
    }
}

TEST(PngWorker, WritesOffTheCallingThreadAndReportsEachResultOnce) {
    TempDir dir;
    render::PngWorker worker;
    render::Picture p = gradient(64, 48);
    uint64_t good = worker.submit(p, dir.file("a.png"));
    uint64_t bad = worker.submit(p, dir.path());  // a folder cannot be opened as a file
    render::PngResult r = worker.wait(good);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, dir.file("a.png"));
    EXPECT_EQ(decode(dir.file("a.png")).rgb, p.rgb);
    render::PngResult f = worker.wait(bad);
    EXPECT_FALSE(f.ok);
    EXPECT_NE(f.error.find(dir.path()), std::string::npos) << f.error;
    EXPECT_FALSE(worker.poll(good).has_value()) << "a result is handed out once";
    EXPECT_FALSE(worker.wait(999).ok) << "an unknown ticket does not block";
}

TEST(PngWorker, PictureStillWaitingIsWrittenBeforeTheWorkerStops) {
    TempDir dir;
    {
        // The inner scope destroys the worker with no ticket waited for, so the files can be there
        // afterwards only if stopping finishes the queue.
        render::PngWorker worker;
        for (int i = 0; i < 3; ++i) worker.submit(gradient(200, 200), dir.file(std::to_string(i) + ".png"));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(decode(dir.file(std::to_string(i) + ".png")).width, 200);
}

}  // namespace
}  // namespace gs::testing
