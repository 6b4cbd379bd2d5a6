// PNG files as written, read back with libpng on its own: the same pixels, and errors that name
// the step and the path.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "render/png_write.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

render::Picture gradient(int w, int h) {
    render::Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgb.insert(p.rgb.end(), {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13),
                                       static_cast<uint8_t>((x ^ y) * 5)});
    return p;
}

render::Picture decode(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    render::Picture out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) out = {};
    return out;
}

TEST(PngWrite, WrittenFileDecodesToTheSamePixels) {
    TempDir dir;
    render::Picture p = gradient(37, 23);  // odd sizes: rows are not padded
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
        render::PngWorker worker;
        for (int i = 0; i < 3; ++i) worker.submit(gradient(200, 200), dir.file(std::to_string(i) + ".png"));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(decode(dir.file(std::to_string(i) + ".png")).width, 200);
}

}  // namespace
}  // namespace gs::testing
