// The OpenGL backend on a handmade frame, read back from its offscreen target: what each stage of
// the frame adds shows at the pixels where it should and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/pictures.h"

namespace gs::testing {
namespace {

using render::FrameDesc;
using render::MeshDraw;
using render::Primitive;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

// A camera at the origin looking along +z, no fog nearby, no shadows, a plain grey sky.
FrameDesc plain_frame(int w = 160, int h = 120) {
    FrameDesc d;
    d.width = w;
    d.height = h;
    d.sky = {0.5f, 0.5f, 0.5f, 1};
    d.ambient = {0.6f, 0.6f, 0.6f, 1};
    d.light_direction = {0, 0, 1};  // from behind the camera: faces turned to it are lit fully
    d.fog_start = 500;
    d.fog_end = 1000;
    d.shadows = false;
    return d;
}

MeshDraw cube_at(Vec3 p, float size, Color c) {
    return {Primitive::Cube, render::Mat4::trs(p, {}, {size, size, size}), c};
}

TEST(GlBackend, ARedCubeInFrontIsRedAtTheCentreAndTheCornersShowTheSky) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    d.meshes.push_back(cube_at({0, 0, 5}, 1, kRed));
    gl->draw(d);
    render::Picture p = gl->read_pixels();
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 120);
    Rgb centre = pixel(p, 80, 60);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g + centre.b, 20);
    for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}})
        EXPECT_LE(difference(pixel(p, x, y), to_rgb(d.sky)), 3);
}

TEST(GlBackend, FaceAwayFromTheSunGetsOnlyAmbientLight) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    d.meshes.push_back(cube_at({0, 0, 5}, 1, {1, 1, 1, 1}));
    gl->draw(d);
    int lit = pixel(gl->read_pixels(), 80, 60).r;
    d.light_direction = {0, 0, -1};  // towards the camera: the visible face is in its own shade
    gl->draw(d);
    int shaded = pixel(gl->read_pixels(), 80, 60).r;
    EXPECT_GT(lit, 250);
    EXPECT_NEAR(shaded, 0.6 * 255, 3);
}

// A face's light follows its true normal however its model is built: turned, stretched across a
// turn (a shear, as a part under a scaled parent gets), squashed flat along the normal, mirrored.
// The face drawn is a plane through the middle of the picture, tilted toward the camera.
TEST(GlBackend, AFacesLightFollowsItsNormalUnderTurnsShearsFlatteningAndMirrors) {
    GS_NEED_OFFSCREEN(gl);
    using render::Mat4;
    const Mat4 tilt = Mat4::trs({}, Quat::angle_axis(-70, {1, 0, 0}), {4, 4, 4});
    struct Case {
        const char* name;
        Mat4 shape;
    };
    const Case cases[] = {
        {"tilted", tilt},
        {"turned", Mat4::trs({}, Quat::angle_axis(35, {0, 1, 0}), {1, 1, 1}) * tilt},
        {"sheared", Mat4::trs({}, {}, {3, 1, 1}) * Mat4::trs({}, Quat::angle_axis(30, {0, 0, 1}), {1, 1, 1}) * tilt},
        {"flattened", Mat4::trs({}, Quat::angle_axis(-70, {1, 0, 0}), {4, 0, 4})},
        {"mirrored", Mat4::trs({}, {}, {-1, 1, 1}) * Mat4::trs({}, Quat::angle_axis(25, {0, 1, 0}), {1, 1, 1}) * tilt},
    };
    const Vec3 to_sun = Vec3{-0.6f, 0.5f, -0.6f}.normalized();
    for (const Case& c : cases) {
        FrameDesc d = plain_frame();
        d.ambient = {0.2f, 0.2f, 0.2f, 1};
        d.light_direction = -to_sun;
        const Mat4 model = Mat4::trs({0, 0, 5}, {}, {1, 1, 1}) * c.shape;
        d.meshes.push_back({Primitive::Plane, model, {1, 1, 1, 1}});
        gl->draw(d);
        // The geometric normal from two of the face's edges as placed, turned toward the camera.
        const float* m = model.m;
        const Vec3 along_x{m[0], m[1], m[2]}, along_z{m[8], m[9], m[10]};
        Vec3 normal = cross(along_x, along_z).normalized();
        if (normal.z > 0) normal = -normal;
        const float want = 255 * (0.2f + 0.75f * std::max(dot(normal, to_sun), 0.0f));
        EXPECT_NEAR(pixel(gl->read_pixels(), 80, 60).r, want, 3) << c.name;
    }
}

TEST(GlBackend, FogMovesAFarCubeTowardTheSkyColour) {
    GS_NEED_OFFSCREEN(gl);
    struct Case {
        float distance;
        float fog_share;  // how far toward the sky the cube's colour should have moved
    };
    for (Case c : {Case{10, 0}, Case{30, 0.5f}, Case{60, 1}}) {
        FrameDesc d = plain_frame();
        d.fog_start = 10;
        d.fog_end = 50;
        d.sky = {0.2f, 0.9f, 0.2f, 1};
        // Large enough to fill the centre from every distance; its front face sits at the distance.
        float size = c.distance * 0.5f;
        d.meshes.push_back(cube_at({0, 0, c.distance + size / 2}, size, kRed));
        gl->draw(d);
        Rgb got = pixel(gl->read_pixels(), 80, 60);
        Rgb want = to_rgb({1 + (0.2f - 1) * c.fog_share, 0.9f * c.fog_share, 0.2f * c.fog_share, 1});
        EXPECT_LE(difference(got, want), 8) << "at " << c.distance << " m: " << got.r << "," << got.g << "," << got.b;
    }
}

TEST(GlBackend, HalfTransparentMeshBlendsOverWhatIsBehindIt) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    // The see-through one is listed first: the backend, not the list, must put it after the other.
    d.meshes.push_back(cube_at({0, 0, 4}, 1, {0, 0, 1, 0.5f}));
    d.meshes.push_back(cube_at({0, 0, 8}, 4, kRed));
    gl->draw(d);
    render::Picture p = gl->read_pixels();
    Rgb mixed = pixel(p, 80, 60);
    EXPECT_NEAR(mixed.r, 128, 4);
    EXPECT_NEAR(mixed.b, 128, 4);
    EXPECT_LT(mixed.g, 4);
    Rgb beside = pixel(p, 80 + 30, 60);  // outside the small cube, still on the red one
    EXPECT_GT(beside.r, 250);
    EXPECT_LT(beside.b, 4);
}

TEST(GlBackend, UiQuadsDrawInPixelsSolidOrThroughTheGlyphCoverage) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    // Two texels: the left one fully covered, the right one empty.
    render::GlyphAtlas atlas{2, 1, {255, 0}, 1};
    d.glyphs = &atlas;
    render::UiQuad solid{10, 10, 30, 20};
    solid.color = kBlue;
    render::UiQuad covered{40, 10, 60, 20, 0.25f, 0.5f, 0.25f, 0.5f, kRed, render::UiTexture::Glyphs};
    render::UiQuad empty{70, 10, 90, 20, 0.75f, 0.5f, 0.75f, 0.5f, kRed, render::UiTexture::Glyphs};
    d.ui = {solid, covered, empty};
    gl->draw(d);
    render::Picture p = gl->read_pixels();
    EXPECT_LE(difference(pixel(p, 20, 15), to_rgb(kBlue)), 2);
    EXPECT_LE(difference(pixel(p, 50, 15), to_rgb(kRed)), 2);
    EXPECT_LE(difference(pixel(p, 80, 15), to_rgb(d.sky)), 2);
    // Pixels counted from the top: just outside the solid quad is sky again.
    EXPECT_LE(difference(pixel(p, 20, 22), to_rgb(d.sky)), 2);
    // A changed atlas (new version) is uploaded again.
    atlas.coverage = {0, 255};
    atlas.version = 2;
    gl->draw(d);
    p = gl->read_pixels();
    EXPECT_LE(difference(pixel(p, 50, 15), to_rgb(d.sky)), 2);
    EXPECT_LE(difference(pixel(p, 80, 15), to_rgb(kRed)), 2);
}

TEST(GlBackend, FixedAspectCameraIsLetterboxedWithBlackBars) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame(200, 100);
    d.camera.aspect = 1;  // a square picture in a 2:1 target: bars of 50 px left and right
    gl->draw(d);
    render::Picture p = gl->read_pixels();
    EXPECT_EQ(difference(pixel(p, 10, 50), {0, 0, 0}), 0);
    EXPECT_EQ(difference(pixel(p, 190, 50), {0, 0, 0}), 0);
    EXPECT_LE(difference(pixel(p, 55, 50), to_rgb(d.sky)), 2);
    EXPECT_LE(difference(pixel(p, 145, 50), to_rgb(d.sky)), 2);
}

// Pixels along a row that are neither of two colours: the blur a scaled-up picture has at edges.
int blurred_pixels(const render::Picture& p, int y, Rgb a, Rgb b) {
    int n = 0;
    for (int x = 0; x < p.width; ++x) {
        Rgb c = pixel(p, x, y);
        n += difference(c, a) > 12 && difference(c, b) > 12;
    }
    return n;
}

TEST(GlBackend, LowerResolutionScaleDrawsTheSceneCoarserAndScalesItUp) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    d.ambient = {1, 1, 1, 1};
    d.meshes.push_back(cube_at({0.13f, 0, 5}, 1, kRed));
    int blur[2] = {};
    float scales[2] = {1, 0.25f};
    for (int i = 0; i < 2; ++i) {
        d.resolution_scale = scales[i];
        gl->draw(d);
        render::Picture p = gl->read_pixels();
        EXPECT_EQ(p.width, 160) << "the target keeps its size";
        blur[i] = blurred_pixels(p, 60, to_rgb(kRed), to_rgb(d.sky));
    }
    EXPECT_LE(blur[0], 1);
    EXPECT_GE(blur[1], 3);
}

TEST(GlBackend, ShadowsLeaveTheGroundUnderASolidInItsShadeOnlyWhenOn) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    d.camera.position = {0, 6, -6};
    d.camera.rotation = Quat::euler({45, 0, 0});
    d.light_direction = {0, -1, 0};  // straight down: the shadow lies right under the cube
    d.meshes.push_back({Primitive::Plane, render::Mat4::trs({0, 0, 0}, {}, {40, 1, 40}), {0.3f, 0.8f, 0.3f, 1}});
    // A cube floating above the ground: its shadow is where the ground would otherwise show.
    d.meshes.push_back(cube_at({0, 3, 4}, 1, kRed));
    float sx = 0, sy = 0;
    ASSERT_TRUE(render::world_to_screen(d.camera, d.width, d.height, {0, 0, 4}, &sx, &sy));
    int x = static_cast<int>(sx), y = static_cast<int>(sy);
    const int ax = 10, ay = d.height - 5;  // ground well away from the shadow
    d.shadows = false;
    gl->draw(d);
    render::Picture off = gl->read_pixels();
    d.shadows = true;
    gl->draw(d);
    render::Picture on = gl->read_pixels();
    keep_picture(on, "shadow-under-a-cube");
    Rgb bright = pixel(off, x, y), dark = pixel(on, x, y);
    EXPECT_GT(bright.g, 150);
    // In the shade only the ambient light is left.
    EXPECT_NEAR(dark.g, 0.6 * 0.8 * 255, 6);
    EXPECT_EQ(difference(pixel(on, ax, ay), pixel(off, ax, ay)), 0);
}

// A pillar between the low sun and a building: the building's sunlit wall is dark in a strip
// behind the pillar and lit beside it, at every quality that draws shadows.
TEST(GlBackend, APillarsShadowFallsOnTheWallOfABuildingBehindIt) {
    GS_NEED_OFFSCREEN(gl);
    struct Case {
        int map_size, taps;
    };
    for (Case c : {Case{2048, 4}, Case{1024, 1}}) {
        FrameDesc d = plain_frame(320, 240);
        d.camera.position = {-3, 3, -6};
        d.camera.rotation = Quat::euler({10, 20, 0});
        d.light_direction = {1, -1, 0};  // travelling toward +x, 45 degrees down
        d.shadows = true;
        d.shadow_map_size = c.map_size;
        d.shadow_taps = c.taps;
        d.shadow_distance = 60;
        d.meshes.push_back({Primitive::Plane, render::Mat4::trs({0, 0, 0}, {}, {60, 1, 60}), {0.3f, 0.8f, 0.3f, 1}});
        d.meshes.push_back({Primitive::Cube, render::Mat4::trs({0, 4, 6}, {}, {1, 8, 1}), kRed});
        d.meshes.push_back({Primitive::Cube, render::Mat4::trs({4, 1.5f, 6}, {}, {3, 3, 3}), {0.9f, 0.9f, 0.9f, 1}});
        auto at = [&](const render::Picture& p, Vec3 w) {
            float px = 0, py = 0;
            EXPECT_TRUE(render::world_to_screen(d.camera, d.width, d.height, w, &px, &py));
            return pixel(p, static_cast<int>(px), static_cast<int>(py));
        };
        const Vec3 shaded{2.5f, 1.5f, 6.0f}, beside{2.5f, 1.5f, 4.8f};
        gl->draw(d);
        render::Picture on = gl->read_pixels();
        keep_picture(on, "pillar-shadow-on-a-wall-" + std::to_string(c.map_size));
        d.shadows = false;
        gl->draw(d);
        render::Picture off = gl->read_pixels();
        EXPECT_LT(at(on, shaded).r, at(off, shaded).r - 40) << c.map_size << ": the wall behind the pillar is in shade";
        EXPECT_LE(difference(at(on, beside), at(off, beside)), 6) << c.map_size << ": beside it, in the sun";
    }
}

TEST(GlBackend, ParticlesFaceTheCameraAsRoundDots) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    d.particles.push_back({{0, 0, 5}, 1.0f, {1, 1, 0, 1}});
    gl->draw(d);
    render::Picture p = gl->read_pixels();
    Rgb centre = pixel(p, 80, 60);
    EXPECT_GT(centre.r, 240);
    EXPECT_GT(centre.g, 240);
    EXPECT_LT(centre.b, 140);
    // The square's corner lies outside the dot: sky there.
    float cx = 0, cy = 0;
    ASSERT_TRUE(render::world_to_screen(d.camera, d.width, d.height, {0.45f, 0.45f, 5}, &cx, &cy));
    EXPECT_LE(difference(pixel(p, static_cast<int>(cx), static_cast<int>(cy)), to_rgb(d.sky)), 2);
}

TEST(GlBackend, AddedLightBrightensWhatIsBehindWhileSmokeCoversIt) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    d.meshes.push_back(cube_at({0, 0, 8}, 6, kBlue));
    // The same dim orange dot twice: added to the blue cube, and laid over it as smoke is.
    const Color dim{0.6f, 0.3f, 0.0f, 1};
    d.particles.push_back({{-0.8f, 0, 5}, 0.8f, dim, true});
    d.particles.push_back({{0.8f, 0, 5}, 0.8f, dim, false});
    gl->draw(d);
    render::Picture p = gl->read_pixels();
    float ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(render::world_to_screen(d.camera, d.width, d.height, {-0.8f, 0, 5}, &ax, &ay));
    ASSERT_TRUE(render::world_to_screen(d.camera, d.width, d.height, {0.8f, 0, 5}, &bx, &by));
    Rgb added = pixel(p, static_cast<int>(ax), static_cast<int>(ay));
    Rgb covered = pixel(p, static_cast<int>(bx), static_cast<int>(by));
    EXPECT_GT(added.b, 200) << "the blue behind still shows through the light";
    EXPECT_GT(added.r, 120) << "and the light is added to it";
    EXPECT_LT(covered.b, 60) << "smoke covers what is behind it";
    EXPECT_GT(covered.r, 120);
}

TEST(GlBackend, AnEdgeTintWashesTheBordersAndLeavesTheMiddleAlone) {
    GS_NEED_OFFSCREEN(gl);
    FrameDesc d = plain_frame();
    gl->draw(d);
    render::Picture plain = gl->read_pixels();
    d.edge_tint = {0.9f, 0, 0, 0.6f};
    gl->draw(d);
    render::Picture hurt = gl->read_pixels();
    for (auto [x, y] : {std::pair{1, 60}, std::pair{158, 60}, std::pair{80, 1}, std::pair{80, 118}}) {
        Rgb e = pixel(hurt, x, y);
        EXPECT_GT(e.r, e.g + 60) << "red at the edge " << x << "," << y;
    }
    // Stronger at the very edge than a little way in, and nothing in the middle.
    EXPECT_GT(pixel(hurt, 1, 60).r - pixel(hurt, 1, 60).g, pixel(hurt, 14, 60).r - pixel(hurt, 14, 60).g);
    EXPECT_EQ(difference(pixel(hurt, 80, 60), pixel(plain, 80, 60)), 0);
}

// A mesh cut away (it stands before what must stay in sight) is not drawn, and still casts.
TEST(GlBackend, ACutAwayMeshIsLeftOutOfTheViewButCastsItsShadow) {
    GS_NEED_OFFSCREEN(gl);
    for (bool cut : {false, true}) {
        FrameDesc d = plain_frame();
        d.shadows = true;
        d.light_direction = {0, -1, 0};
        d.meshes.push_back(cube_at({0, 0, 5}, 2, kRed));
        d.meshes.back().cut_away = cut;
        gl->draw(d);
        const render::DrawStats s = gl->last_stats();
        EXPECT_EQ(s.seen, cut ? 0u : 1u);
        EXPECT_EQ(s.casters, 1u) << "its shadow stays";
        EXPECT_EQ(difference(pixel(gl->read_pixels(), 80, 60), to_rgb(d.sky)) <= 3, cut);
    }
}

}  // namespace
}  // namespace gs::testing
