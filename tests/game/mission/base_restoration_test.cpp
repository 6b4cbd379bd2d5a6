// A base's look as it falls and heals, in the gameplay level: ruins once it counts as destroyed,
// and its cutscene puts its fires out and brings up its trees and its grass, for good.
#include <cmath>
#include <vector>

#include "game/mission/BaseRestoration.h"
#include "game/mission/ExplodObject.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

class BaseRestorationTest : public GameplayTest {
protected:
    const Vec3 centre{0, 0, 70};  // base one's middle
    BaseRestoration& look() { return *scene::find("/Restoration/Base1")->get_component<BaseRestoration>(); }
    // Base one's buildings, as they stood at the start.
    std::vector<ExplodObject*> buildings() {
        std::vector<ExplodObject*> out;
        for (GameObject* o : scene::find_with_tag("baseone"))
            if (auto* b = o->get_component<ExplodObject>()) out.push_back(b);
        return out;
    }
    // The flames and smoke burning within the base.
    std::vector<ParticleSystem*> fires() {
        std::vector<ParticleSystem*> out;
        for (Component* c : detail::all_active_components(type_of<ParticleSystem>())) {
            auto* ps = static_cast<ParticleSystem*>(c);
            Vec3 p = ps->game_object().position();
            if (ps->rate > 0 && std::hypot(p.x - centre.x, p.z - centre.z) < 34) out.push_back(ps);
        }
        return out;
    }
};

TEST_F(BaseRestorationTest, WhatStandsAtDestroyedCompletelyIsARuinAndTheHealPutsOutTheFiresAndRaisesTheTrees) {
    load();
    ASSERT_EQ(look().state(), BaseRestoration::State::Standing);
    // Everything but the last building falls; its soldiers are still hidden, so they count as
    // destroyed too: base one is done with that one building standing.
    std::vector<ExplodObject*> all = buildings();
    ASSERT_GE(all.size(), 8u);
    ExplodObject* last = scene::find("/Explod_Object/Base1/Base1_Building5")->get_component<ExplodObject>();
    for (ExplodObject* b : all)
        if (b != last) b->TPSApplyDamage(100000);
    frames(2);
    ASSERT_TRUE(gm().BaseOne);
    EXPECT_EQ(look().state(), BaseRestoration::State::Wrecked);
    Renderer& ruin = *last->game_object().get_component<Renderer>();
    EXPECT_EQ(ruin.mesh, "ruin") << "what stands is a ruin";
    const Color burnt = ruin.color;
    EXPECT_LT(burnt.r + burnt.g + burnt.b, 1.0f) << "burnt dark";
    EXPECT_TRUE(scene::find("/Restoration/Base1/Scorched")->active_in_hierarchy());
    std::vector<ParticleSystem*> burning = fires();
    ASSERT_GE(burning.size(), 8u) << "the fallen buildings burn";
    for (ParticleSystem* f : burning) EXPECT_TRUE(f->is_playing());

    gm().CurentBasenumber = 1;
    gm().HealBase();
    frames(6 * 60);
    EXPECT_EQ(look().state(), BaseRestoration::State::Restoring);
    int out = 0;
    for (ParticleSystem* f : burning) out += !f->is_playing();
    EXPECT_GT(out, 0) << "halfway, the fires near the middle are out";
    EXPECT_LT(out, static_cast<int>(burning.size())) << "and those at the edge still burn";
    GameObject* grove = scene::find("/Restoration/Base1/Grove");
    EXPECT_TRUE(grove->active_in_hierarchy());
    EXPECT_LT(grove->local_scale().x, 1) << "the young trees are growing";

    frames(7 * 60);  // the cutscene hands back
    ASSERT_TRUE(gm().base1Tree->active_in_hierarchy());
    EXPECT_EQ(look().state(), BaseRestoration::State::Restored);
    for (ParticleSystem* f : burning) EXPECT_FALSE(f->is_playing());
    frames(5 * 60);
    for (ParticleSystem* f : burning) EXPECT_EQ(f->particle_count(), 0) << "not a wisp of smoke left";
    EXPECT_FALSE(grove->active_in_hierarchy()) << "the base's own trees stand in its place";
    EXPECT_TRUE(scene::find("/Restoration/Base1/Meadow")->active_in_hierarchy());
    EXPECT_FALSE(scene::find("/Restoration/Base1/Scorched")->active_in_hierarchy());
    // The ruin is overgrown, not left a black block in the meadow.
    EXPECT_EQ(ruin.mesh, "ruin");
    EXPECT_GT(ruin.color.g, burnt.g * 1.5f);
    EXPECT_GT(ruin.color.g, ruin.color.r) << "green over";

    // It stays restored: the ruin brought down now lights no lasting fire.
    last->TPSApplyDamage(100000);
    frames(20);
    for (ParticleSystem* f : fires()) EXPECT_FALSE(f->is_playing()) << f->game_object().path();
}

}  // namespace
}  // namespace gs::testing
