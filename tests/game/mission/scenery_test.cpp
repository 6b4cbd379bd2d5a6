// Saplings that grow into their final tree, scenery hidden at its first frame, and objects that
// remove themselves after a delay.
#include "game/mission/Scenery.h"
#include "game/mission/ExplodObject.h"
#include "platform/scene.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

// These tests drive saplings, scenery that hides itself and objects that remove themselves by
// running the engine a counted number of frames, 60 to a second of game time. Each timing check
// looks one frame before the change and again right after it, so a behaviour that acts early fails
// as surely as one that acts late. Objects are held through Ref, which turns false once its object
// is destroyed, so a test can still ask about something that is gone. The last test runs the same
// behaviours together in a loaded mission, where a felled building leaves the saplings.
class Scenery : public GameTest {
protected:
    // A hidden final tree and a sapling that will give way to it.
    struct Planting {
        Ref<GameObject> sapling, tree;
    };
    // Without with_tree the sapling's Tree stays unset, but the hidden tree is still made and
    // returned, so a test can check that nobody showed it.
    Planting plant(bool with_tree = true) {
        GameObject* tree = make("Tree");
        tree->set_active(false);
        GameObject* sapling = make("Sapling");
        auto* grow = sapling->add_component<TreeGrow>();
        if (with_tree) grow->Tree = Ref<GameObject>(tree);
        return {Ref<GameObject>(sapling), Ref<GameObject>(tree)};
    }
    // An object that gets a behaviour while hidden, so its settings are in place when it wakes.
    template <class T>
    T& hidden_with(const char* name) {
        GameObject* o = make(name);
        o->set_active(false);
        return *o->add_component<T>();
    }
};

TEST_F(Scenery, ASaplingGivesWayToItsTreeTenSecondsAfterItsFirstFrame) {
    Planting p = plant();
    // Ten seconds are 600 frames, and the wait only begins in the sapling's first frame, so the
    // swap falls on frame 601.
    frames(600);
    EXPECT_TRUE(p.sapling);
    EXPECT_FALSE(p.tree->active_self());
    frames(1);
    EXPECT_FALSE(p.sapling);
    EXPECT_TRUE(p.tree->active_self());
}

TEST_F(Scenery, ASaplingWaitsGameTime) {
    Planting p = plant();
    frames(300);
    time::set_scale(0);
    // These 900 frames at scale 0 must add nothing: 300 before and 300 after make the 600 of the
    // wait, and one more frame brings the swap.
    frames(900);
    EXPECT_TRUE(p.sapling);
    time::set_scale(1);
    frames(300);
    EXPECT_TRUE(p.sapling);
    frames(1);
    EXPECT_FALSE(p.sapling);
    EXPECT_TRUE(p.tree->active_self());
}

TEST_F(Scenery, WithoutItsTreeOrWithoutItselfNothingIsReplaced) {
    struct Case {
        const char* name;
        bool with_tree;
        bool destroy_tree, destroy_sapling;
    } cases[] = {
        {"tree never set", false, false, false},
        {"tree destroyed before its time", true, true, false},
        {"sapling destroyed before its time", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planting p = plant(c.with_tree);
        frames(300);
        if (c.destroy_tree) scene::destroy(p.tree.get());
        if (c.destroy_sapling) scene::destroy(p.sapling.get());
        // With the 300 frames above this makes 900, well past frame 601, when a complete planting
        // would have swapped.
        frames(600);
        EXPECT_EQ(static_cast<bool>(p.sapling), !c.destroy_sapling) << "the sapling stays unless destroyed";
        if (p.tree) {
            EXPECT_FALSE(p.tree->active_self()) << "the tree stays hidden";
        }
    }
    EXPECT_FALSE(log.contains("Exception"));
}

TEST_F(Scenery, DisAbleTreesHidesItsObjectAtItsFirstActiveFrameOnly) {
    struct Case {
        const char* name;
        bool active_at_start;
    } cases[] = {{"active from the start", true}, {"first shown later", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* o = make("Tree");
        o->set_active(c.active_at_start);
        o->add_component<DisAbleTrees>();
        EXPECT_EQ(o->active_self(), c.active_at_start) << "nothing happens before the first frame";
        frames(5);
        EXPECT_FALSE(o->active_self());
        // The object hidden from the start passed the check above without its behaviour having
        // run, so it is shown here to get its first active frame.
        if (!c.active_at_start) {
            o->set_active(true);
            frames(1);
            EXPECT_FALSE(o->active_self()) << "hidden at the first frame it is active";
        }
        o->set_active(true);
        frames(5);
        EXPECT_TRUE(o->active_self()) << "shown later, it stays shown";
        // Switching off and on again is a fresh enabling, and it must not hide the object a second
        // time.
        o->set_active(false);
        o->set_active(true);
        frames(5);
        EXPECT_TRUE(o->active_self());
    }
}

TEST_F(Scenery, SelfDestroyRemovesItsObjectTheDelayAfterItsFirstEnabling) {
    struct Case {
        float delay;
        int frames;
    } cases[] = {{1, 60}, {0.5f, 30}, {2.5f, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        auto& s = hidden_with<selfDestroy>("Spark");
        EXPECT_EQ(s.delayInSecond, 1.0f) << "default";
        s.delayInSecond = c.delay;
        Ref<GameObject> obj(&s.game_object());
        // 90 frames outlast the two shorter delays, and for 2.5 seconds a count begun while hidden
        // would end 90 frames early, before the check at frame 149.
        frames(90);
        EXPECT_TRUE(obj) << "nothing is counted while hidden";
        obj->set_active(true);
        frames(c.frames - 1);
        ASSERT_TRUE(obj);
        frames(1);
        EXPECT_FALSE(obj);
    }
}

TEST_F(Scenery, SelfDestroyCountsFromEachEnablingSoTheFirstOneDecides) {
    auto& s = hidden_with<selfDestroy>("Spark");
    Ref<GameObject> obj(&s.game_object());
    obj->set_active(true);
    frames(30);
    obj->set_active(false);
    frames(10);
    obj->set_active(true);
    // 30 shown, 10 hidden and 19 shown make 59 frames since the first enabling. Had the second
    // enabling restarted the count, the object would live until frame 100.
    frames(19);
    EXPECT_TRUE(obj);
    frames(1);
    EXPECT_FALSE(obj) << "one second after the first enabling, hidden or not in between";
}

TEST_F(Scenery, AFallenBuildingsSaplingsTurnIntoItsTreesWhichStayShown) {
    load(*engine);
    GameObject* building = scene::find("/Explod_Object/Base1/Base1_Building1");
    auto& e = *building->get_component<ExplodObject>();
    ASSERT_EQ(e.TreePostion.size(), 2u);
    std::vector<Ref<GameObject>> trees(e.TreePostion.begin(), e.TreePostion.end());
    for (auto& t : trees) EXPECT_FALSE(t->active_self()) << "hidden by DisAbleTrees at the first frame";
    e.TPSApplyDamage(1000);
    std::vector<Ref<GameObject>> saplings;
    // The saplings are gathered before any frame runs, as Refs, so that their removal can be seen
    // later. Each one's tree must be among the building's two, and both trees showing at the end
    // proves that neither was left out.
    for (Component* g : detail::all_active_components(type_of<TreeGrow>())) {
        saplings.emplace_back(&g->game_object());
        EXPECT_NE(std::find(trees.begin(), trees.end(), static_cast<TreeGrow*>(g)->Tree), trees.end());
    }
    ASSERT_EQ(saplings.size(), 2u);
    frames(600);
    for (auto& t : trees) EXPECT_FALSE(t->active_self());
    frames(1);
    for (auto& s : saplings) EXPECT_FALSE(s);
    for (auto& t : trees) EXPECT_TRUE(t->active_self());
    frames(120);
    for (auto& t : trees) EXPECT_TRUE(t->active_self()) << "DisAbleTrees acts only once";
}

}  // namespace
}  // namespace gs::testing
