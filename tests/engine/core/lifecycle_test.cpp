/*
 * Pins down when component callbacks run and when destroyed objects go away. Recorder appends
 * "object.callback" to the shared events() list, frames() moves the world on, and take() hands
 * back what was noted since the last call, so each expectation covers one stretch of the test. The
 * destruction tests also hold Ref handles and check that they turn empty at the right frame. The
 * list is shared by the tests, so SetUp has to empty it first.
 */
#include <algorithm>

#include "platform/log.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Records every callback under its object's name.
class Recorder : public Component {
public:
    void awake() override { note("awake"); }
    void on_enable() override { note("on_enable"); }
    void start() override { note("start"); }
    void update() { note("update"); }
    void late_update() { note("late_update"); }
    void on_disable() override { note("on_disable"); }
    void on_destroy() override { note("on_destroy"); }

private:
    void note(const char* what) { events().push_back(game_object().name() + "." + what); }
};
GS_REGISTER(Recorder)

std::vector<std::string> take() {
    // Copied before the clear, since events() is the live list that the next callback writes to.
    auto e = events();
    events().clear();
    return e;
}

class Lifecycle : public EngineTest {
protected:
    void SetUp() override { events().clear(); }
};

TEST_F(Lifecycle, NewActiveObjectIsAwokenAtOnceAndStartedBeforeItsFirstUpdate) {
    GameObject* a = make("A");
    a->add_component<Recorder>();
    // No frame has run yet: awake and on_enable come from add_component itself, and start is left
    // for the first frame.
    EXPECT_EQ(take(), (std::vector<std::string>{"A.awake", "A.on_enable"}));
    frames(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"A.start", "A.update", "A.late_update"}));
    frames(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"A.update", "A.late_update"}));
}

TEST_F(Lifecycle, InactiveObjectWakesOnFirstActivationOnlyAndRestartsNothing) {
    GameObject* a = make("A");
    // Must come before add_component, or the recorder would be awoken on the spot as in the test
    // above.
    a->set_active(false);
    a->add_component<Recorder>();
    frames(2);
    EXPECT_TRUE(take().empty());
    a->set_active(true);
    frames(1);
    // Switching off and on again gives one on_disable and one on_enable, but neither awake nor
    // start a second time.
    a->set_active(false);
    a->set_active(true);
    frames(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"A.awake", "A.on_enable", "A.start", "A.update", "A.late_update",
                                                "A.on_disable", "A.on_enable", "A.update", "A.late_update"}));
}

TEST_F(Lifecycle, ParentSwitchReachesChildrenAndDisabledComponentsStillAwake) {
    GameObject* p = make("P");
    p->set_active(false);
    GameObject* c = make("C", p);
    Component* rc = c->add_component<Recorder>();
    // Awake needs only an active object, while on_enable and start also need the component's own
    // switch, so they wait until it is turned back on.
    rc->set_enabled(false);
    EXPECT_FALSE(c->active_in_hierarchy());
    p->set_active(true);
    EXPECT_TRUE(c->active_in_hierarchy());
    EXPECT_EQ(take(), (std::vector<std::string>{"C.awake"}));
    rc->set_enabled(true);
    frames(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"C.on_enable", "C.start", "C.update", "C.late_update"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameWithChildren) {
    GameObject* p = make("P");
    GameObject* c = make("C", p);
    p->add_component<Recorder>();
    c->add_component<Recorder>();
    frames(1);
    // Drops the wake-up and first-frame notes, so that the list below begins with the frame that
    // destroys.
    take();
    Ref<GameObject> rp(p), rc(c);
    scene::destroy(p);
    EXPECT_TRUE(rp) << "still there until the frame ends";
    frames(1);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rc);
    auto e = take();
    // The frame's updates still ran, then children went first.
    EXPECT_EQ(e, (std::vector<std::string>{"P.update", "C.update", "P.late_update", "C.late_update", "C.on_disable",
                                           "C.on_destroy", "P.on_disable", "P.on_destroy"}));
}

TEST_F(Lifecycle, DelayedDestroyWaitsGameTime) {
    GameObject* a = make("A");
    Ref<GameObject> r(a);
    scene::destroy(a, 0.5f);
    // At 60 frames a second 0.5 s is 30 frames: after 29 the object is still there, and the 30th
    // removes it.
    frames(29);
    EXPECT_TRUE(r);
    frames(1);
    EXPECT_FALSE(r);
}

TEST_F(Lifecycle, ExceptionInACallbackIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        // Never assigned, so using it in update() throws the "unassigned reference" error looked
        // for in the log.
        Ref<GameObject> missing;
        void update() { missing->set_active(false); }
    };
    // Static, so the name is registered once even when the test is repeated in one process.
    static const TypeInfo& t = register_type<Thrower>("LifecycleThrower");
    GameObject* a = make("A");
    a->add_component(t);
    GameObject* b = make("B");
    b->add_component<Recorder>();
    frames(1);
    EXPECT_TRUE(log.contains("Exception in /A:LifecycleThrower.update: unassigned reference"));
    auto e = take();
    // B is made after A and has no part in the failure, so its update shows that the exception
    // cost only the throwing callback.
    EXPECT_NE(std::find(e.begin(), e.end(), "B.update"), e.end());
}

TEST_F(Lifecycle, HandlesReadEmptyAfterDestroyAndSlotsAreNotConfused) {
    GameObject* a = make("A");
    Component* ca = a->add_component<Recorder>();
    Ref<GameObject> ra(a);
    Ref<Recorder> rca(static_cast<Recorder*>(ca));
    scene::destroy(a);
    frames(1);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rca);
    EXPECT_FALSE(ra.unset()) << "a destroyed target is not the same as never set";
    // The freed slots are reused; the old handles must still read empty.
    GameObject* b = make("B");
    b->add_component<Recorder>();
    EXPECT_EQ(ra.get(), nullptr);
    EXPECT_EQ(rca.get(), nullptr);
    // Reading through a stale handle throws, whereas get() gives null.
    EXPECT_THROW((void)ra->name(), MissingReference);
}

}  // namespace
}  // namespace gs::testing
