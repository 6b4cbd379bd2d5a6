// Checked handles: what a handle reads before and after its target goes, for both kinds of handle;
// the type check of debug builds; and the error an empty handle raises, which names the field
// that holds it.
#include <stdexcept>

#include "engine/core/handle_access.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

// Checks what a handle to an object or component reads while its target lives, after it is
// destroyed, and after the whole engine is replaced. The typed tests run the same steps for both
// kinds of handle through two small adapters. The later tests make a behaviour reach through an
// empty handle inside start or a routine, and compare the logged error with the field that holds
// the handle. Targets go at the end of a frame, so the tests run frames between destroying and
// checking.
class HandleTarget : public Component {};
class HandleOther : public Component {};
// The registered name differs from the class name, and it is the registered one that error
// messages print.
const TypeInfo& kTarget = register_type<HandleTarget>("HandlesTarget");
const TypeInfo& kOther = register_type<HandleOther>("HandlesOther");

// A behaviour whose references are set or left empty by each test; `use` reaches through one.
class HandleUser : public Component {
public:
    Ref<GameObject> first, second;
    Ref<HandleTarget> target;
    std::vector<Ref<GameObject>> list;
    // Belongs to the class rather than an object, so an error about it has no object path:
    // "HandlesUser.shared". No test assigns it, which keeps it unset.
    static inline Ref<GameObject> shared;
    std::function<void(HandleUser&)> use;
    // An exception thrown by `use` leaves through here, which is why the logged line names
    // ".start". The check matters because calling an empty std::function throws an error of its
    // own.
    void start() override {
        if (use) use(*this);
    }
    static void reflect(TypeBuilder<HandleUser>& t) {
        t.field("first", &HandleUser::first)
            .field("second", &HandleUser::second)
            .field("target", &HandleUser::target)
            .field("list", &HandleUser::list)
            .static_field("shared", &HandleUser::shared);
    }
};
const TypeInfo& kUser = register_type<HandleUser>("HandlesUser");

// A derived behaviour reaches a field its base registered.
class DerivedHandleUser : public HandleUser {};
// Naming the base type here links the two, so an error can pair the derived type's name with a
// field that the base registered.
const TypeInfo& kDerivedUser = register_type<DerivedHandleUser, HandleUser>("HandlesDerivedUser");

// The two kinds of handle, each taken on a fresh object.
struct ObjectHandle {
    using Type = GameObject;
    static Ref<GameObject> take(GameObject& o) { return Ref<GameObject>(&o); }
    static GameObject* target(GameObject& o) { return &o; }
};
struct ComponentHandle {
    using Type = HandleTarget;
    // Adds the component as well as taking the handle, so take must run before target, which
    // merely looks the component up.
    static Ref<HandleTarget> take(GameObject& o) { return Ref<HandleTarget>(o.add_component<HandleTarget>()); }
    static HandleTarget* target(GameObject& o) { return o.get_component<HandleTarget>(); }
};

template <class Kind>
class HandleChecks : public EngineTest {};
using HandleKinds = ::testing::Types<ObjectHandle, ComponentHandle>;
// Instantiates each typed test once per adapter. The fixture is a template, so its inherited
// members need "this->" in the tests.
TYPED_TEST_SUITE(HandleChecks, HandleKinds);

TYPED_TEST(HandleChecks, AHandleIsValidUntilTheEndOfTheFrameThatDestroysItsTargetAndEmptyAfter) {
    GameObject* o = this->make("Target");
    auto h = TypeParam::take(*o);
    EXPECT_TRUE(h);
    EXPECT_EQ(h.get(), TypeParam::target(*o));
    // handle() throws on an empty handle, so this is the live half of the check repeated after the
    // destroy.
    EXPECT_NO_THROW((void)h->handle());
    scene::destroy(o);
    EXPECT_EQ(h.get(), TypeParam::target(*o)) << "destroy takes effect at the end of the frame";
    this->frames(1);
    EXPECT_FALSE(h);
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_FALSE(h.unset()) << "a destroyed target is not the same as never set";
    EXPECT_THROW((void)h->handle(), MissingReference);
    EXPECT_THROW((void)*h, MissingReference);
}

TYPED_TEST(HandleChecks, AHandleStaysEmptyWhenItsSlotIsReusedAndAcrossEngines) {
    GameObject* o = this->make("Target");
    auto h = TypeParam::take(*o);
    auto copy = h;
    scene::destroy(o);
    this->frames(1);
    // New objects may take over the freed slot. The old handle must stay empty even then, rather
    // than reach a stranger.
    for (int i = 0; i < 4; ++i) TypeParam::take(*this->make("Reuser"));
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_EQ(copy, h) << "copies compare equal even once empty";

    GameObject* live = this->make("Live");
    auto kept = TypeParam::take(*live);
    this->engine.reset();
    EXPECT_EQ(kept.get(), nullptr) << "no engine: nothing resolves";
    this->engine = std::make_unique<engine::Engine>(quiet_options());
    // The new engine starts its own slots, so a position held by the old handle may well be
    // occupied again. The handle has to recognise that it belongs to another engine.
    for (int i = 0; i < 8; ++i) TypeParam::take(*this->make("Fresh"));
    EXPECT_EQ(kept.get(), nullptr) << "a handle from an earlier engine never reaches into this one";
}

TYPED_TEST(HandleChecks, DestroyingAParentEmptiesHandlesIntoItsChildren) {
    GameObject* parent = this->make("Parent");
    GameObject* child = this->make("Child", parent);
    auto h = TypeParam::take(*child);
    // The parent is destroyed but the handle points into the child. The target must still be there
    // after 29 frames and gone after 31, which brackets the half-second delay from both sides.
    scene::destroy(parent, 0.5f);
    this->frames(29);
    EXPECT_TRUE(h) << "a delayed destroy waits its time";
    this->frames(2);
    EXPECT_FALSE(h);
}

TYPED_TEST(HandleChecks, TheNullHandleIsEmptyAndUnset) {
    Ref<typename TypeParam::Type> none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.unset());
    // A default-constructed handle and one made from a null pointer are the same value.
    EXPECT_EQ(none, Ref<typename TypeParam::Type>(nullptr));
    EXPECT_THROW((void)none.operator->(), MissingReference);
}

using Handles = EngineTest;

TEST_F(Handles, DebugBuildsRefuseToReadAComponentHandleAsAnotherType) {
#ifdef NDEBUG
    GTEST_SKIP() << "the type check is compiled into debug builds only";
#else
    GameObject* o = make("Target");
    auto* other = o->add_component<HandleOther>();
    // Building the mistyped handle raises nothing; the type is checked when get() resolves it, so
    // that call is the one inside the try block.
    auto wrong = detail::HandleAccess::make<HandleTarget>(other->handle());
    try {
        (void)wrong.get();
        // Reached only if get() didn't throw.
        ADD_FAILURE() << "a handle to a HandlesOther was read as a HandlesTarget";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "handle to /Target:HandlesOther read as a HandlesTarget");
    }
    // Read as a base type (here every component's), the same handle is fine.
    EXPECT_EQ(detail::HandleAccess::make<Component>(other->handle()).get(), other);
#endif
}

TEST_F(Handles, AnEmptyHandleNamesTheFieldThatHoldsIt) {
    GameObject* gone = make("Gone");
    // Taken while the object lives, then emptied by the destroy and the frame below. That makes it
    // a destroyed reference rather than an unset one, and the two have different messages.
    Ref<GameObject> gone_ref(gone);
    scene::destroy(gone);
    frames(1);
    struct Case {
        const char* name;
        const TypeInfo* type;
        std::function<void(HandleUser&)> use;
        std::string expected;
    } cases[] = {
        {"second of two unset fields", &kUser, [](HandleUser& u) { u.second->set_active(false); },
         "unassigned reference in /User:HandlesUser.second"},
        {"a component reference", &kUser, [](HandleUser& u) { (void)u.target->enabled(); },
         "unassigned reference in /User:HandlesUser.target"},
        {"a destroyed target", &kUser,
         [&](HandleUser& u) {
             u.first = gone_ref;
             u.first->set_active(false);
         },
         "reference to a destroyed object in /User:HandlesUser.first"},
        {"a list element", &kUser,
         [&](HandleUser& u) {
             // The first element is live, so the message must work out which element was used and
             // print [1].
             u.list = {Ref<GameObject>(&u.game_object()), gone_ref};
             u.list[1]->set_active(false);
         },
         "reference to a destroyed object in /User:HandlesUser.list[1]"},
        {"a class-wide field", &kUser, [](HandleUser&) { HandleUser::shared->set_active(false); },
         "unassigned reference in HandlesUser.shared"},
        {"a field of the base type", &kDerivedUser, [](HandleUser& u) { u.first->set_active(false); },
         "unassigned reference in /User:HandlesDerivedUser.first"},
        {"a copy held by no field", &kUser,
         [](HandleUser& u) {
             // The copy lives on the stack, outside any registered field, so the message has no
             // location to give.
             Ref<GameObject> local = u.first;
             local->set_active(false);
         },
         "unassigned reference"},
    };
    for (const Case& c : cases) {
        log.clear();
        GameObject* o = make("User");
        // The component is created from its type record, so one loop serves both types. The cast
        // holds for the derived case too, as that class inherits from HandleUser.
        auto* user = static_cast<HandleUser*>(o->add_component(*c.type));
        // Must be set before the frame below, in which start runs and calls it.
        user->use = c.use;
        frames(1);
        // For the first case this gives "Exception in /User:HandlesUser.start: unassigned
        // reference in /User:HandlesUser.second".
        std::string line = std::string("Exception in /User:") + c.type->name + ".start: " + c.expected;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        // Drops whatever the log puts before "Exception" and compares the rest exactly.
        EXPECT_EQ(log.lines()[0].text.substr(log.lines()[0].text.find("Exception")), line) << c.name;
        // Removes this user before the next case makes another object of the same name, so its
        // start can't add lines to that case's log.
        scene::destroy(o);
        frames(1);
    }
}

TEST_F(Handles, AnEmptyHandleReachedFromAnotherBehavioursRoutineNamesItsHolder) {
    // The failing code runs in a routine of one behaviour, the empty field belongs to another.
    struct Reacher : Component {
        Ref<HandleUser> user;
        Routine reach() {
            // The wait moves the failure out of start and into the resumed routine, where the
            // running behaviour is not the one that owns the empty field.
            co_await seconds(0.1f);
            user->second->set_active(false);
        }
        void start() override { start_routine(reach()); }
    };
    static const TypeInfo& reacher_type = register_type<Reacher>("HandlesReacher");
    auto* user = make("Holder")->add_component<HandleUser>();
    auto* reacher = static_cast<Reacher*>(make("Reacher")->add_component(reacher_type));
    // The handle to the user is valid, so the first arrow succeeds and the failure comes from
    // `second`. It is set before any frame runs, as start launches the routine.
    reacher->user = Ref<HandleUser>(user);
    frames(10);
    // The path is the Holder's, not the Reacher's: the message follows the field, not the code
    // that was running.
    EXPECT_TRUE(log.contains("unassigned reference in /Holder:HandlesUser.second"));
}

}  // namespace
}  // namespace gs::testing
