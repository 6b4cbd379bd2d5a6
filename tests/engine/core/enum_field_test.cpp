// Enum fields: written by member name in scene files, read back by name, written by name or
// number.
#include <gmock/gmock.h>

#include <array>

#include "engine/core/inspect.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// Values with gaps, so a member looked up by its position instead of its value shows.
enum class Gear : int { park = 0, drive = 3, reverse = 7 };
constexpr std::array<EnumMember, 3> enum_members(Gear) {
    using enum Gear;
    return {{GS_ENUM_MEMBER(park), GS_ENUM_MEMBER(drive), GS_ENUM_MEMBER(reverse)}};
}

class Gearbox : public Component {
public:
    Gear gear = Gear::park;
    std::vector<Gear> gears;
    static void reflect(TypeBuilder<Gearbox>& t) { t.field("gear", &Gearbox::gear).field("gears", &Gearbox::gears); }
};
GS_REGISTER(Gearbox)

class EnumFields : public ::testing::Test {
protected:
    TempDir assets;
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine;

    void SetUp() override {
        auto o = quiet_options();
        o.assets_dir = assets.path();
        engine = std::make_unique<engine::Engine>(o);
    }
    /// Loads a scene of one object "/Box" with a Gearbox whose fields are `fields` (JSON members).
    bool load(const std::string& fields, std::string* err = nullptr) {
        assets.write("scenes/Box.scene.json", R"({"objects": [ {"name": "Box", "components": [ {"type": "Gearbox")" +
                                                  (fields.empty() ? "" : ", " + fields) + "} ]} ]}");
        return engine->load_scene_now("Box", err);
    }
    static Gearbox& box() { return *scene::find("/Box")->get_component<Gearbox>(); }
    static const FieldInfo& field(const char* name) { return *type_of<Gearbox>().field(name); }
};

TEST_F(EnumFields, AreLoadedAndReadBackByMemberName) {
    ASSERT_TRUE(load(R"("gear": "reverse", "gears": ["drive", "park", "reverse"])")) << engine->last_load_error();
    EXPECT_EQ(box().gear, Gear::reverse);
    EXPECT_EQ(box().gears, (std::vector<Gear>{Gear::drive, Gear::park, Gear::reverse}));

    EXPECT_EQ(*field("gear").get(&box()).as<std::string>(), "reverse");
    Value list = field("gears").get(&box());
    ASSERT_TRUE(list.as<ValueList>());
    ASSERT_EQ(list.as<ValueList>()->size(), 3u);
    EXPECT_EQ(*(*list.as<ValueList>())[0].as<std::string>(), "drive");
    // Code may store a value that is no member; it reads as its number rather than as a wrong name.
    box().gear = static_cast<Gear>(5);
    EXPECT_EQ(*field("gear").get(&box()).as<int64_t>(), 5);
}

TEST_F(EnumFields, AFileThatGivesANumberOrAnUnknownNameFailsNamingTheMembers) {
    ASSERT_TRUE(load(""));
    struct Case {
        const char* fields;
        const char* message;
    } cases[] = {
        {R"("gear": 3)", "/Box: Gearbox.gear: expected one of park, drive, reverse, got 3"},
        {R"("gear": "Drive")", "Gearbox.gear: expected one of park, drive, reverse, got \"Drive\""},
        {R"("gear": true)", "Gearbox.gear: expected one of"},
        {R"("gears": ["drive", "neutral"])",
         "Gearbox.gears: [1]: expected one of park, drive, reverse, got \"neutral\""},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(load(c.fields, &err)) << c.fields;
        EXPECT_THAT(err, ::testing::HasSubstr("Box.scene.json")) << c.fields;
        EXPECT_THAT(err, ::testing::HasSubstr(c.message)) << c.fields;
    }
}

TEST_F(EnumFields, AWriteTakesAMemberNameOrAWholeNumberAndARefusedOneLeavesTheValue) {
    ASSERT_TRUE(load(R"("gear": "drive")"));
    struct Case {
        Value written;
        bool taken;
        Gear after;
    } cases[] = {
        {std::string("reverse"), true, Gear::reverse},
        {int64_t{3}, true, Gear::drive},
        {9.0, true, static_cast<Gear>(9)},  // a scenario may set a value outside the members on purpose
        {std::string("neutral"), false, Gear::drive},
        {true, false, Gear::drive},
        {2.5, false, Gear::drive},
        {1e30, false, Gear::drive},
        {Value(), false, Gear::drive},
    };
    for (const Case& c : cases) {
        box().gear = Gear::drive;
        EXPECT_EQ(field("gear").set(&box(), c.written), c.taken) << engine::value_text(c.written);
        EXPECT_EQ(box().gear, c.after) << engine::value_text(c.written);
    }
}

}  // namespace
}  // namespace gs::testing
