// Who holds a role is a checked handle: a holder that is gone reads as nobody, whether or not it
// gave the role up, and so does one from an earlier engine.
#include "game/mission/Roles.h"
#include "platform/reflect.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

// Claims the pickup role at awake and never gives it up.
class StubbornPickup : public Component, public PickupRole {
public:
    Ref<GameObject> player;
    void awake() override { roles::pickup.claim(*this); }
    void set_player(Ref<GameObject> p) override { player = p; }
};
const TypeInfo& kStubborn = register_type<StubbornPickup>("RolesStubbornPickup");
class RoleFiller : public Component {};
const TypeInfo& kFiller = register_type<RoleFiller>("RolesFiller");

using Roles = GameTest;

TEST_F(Roles, AHolderThatIsDestroyedReadsAsNobodyWithoutGivingTheRoleUp) {
    auto* holder = make("Holder")->add_component<StubbornPickup>();
    ASSERT_EQ(roles::pickup.get(), static_cast<PickupRole*>(holder));
    roles::pickup.get()->set_player(holder->game_object().ref());
    EXPECT_EQ(holder->player.get(), &holder->game_object()) << "calls reach the holder through the role";
    scene::destroy(&holder->game_object());
    EXPECT_EQ(roles::pickup.get(), static_cast<PickupRole*>(holder)) << "until the end of the frame";
    frames(1);
    EXPECT_EQ(roles::pickup.get(), nullptr);
    auto* later = make("Later")->add_component<StubbornPickup>();
    EXPECT_EQ(roles::pickup.get(), static_cast<PickupRole*>(later)) << "a later holder claims it afresh";
}

TEST_F(Roles, TheLatestClaimWinsAndOnlyTheHolderCanGiveTheRoleUp) {
    auto* first = make("First")->add_component<StubbornPickup>();
    auto* second = make("Second")->add_component<StubbornPickup>();
    EXPECT_EQ(roles::pickup.get(), static_cast<PickupRole*>(second));
    roles::pickup.release(*first);
    EXPECT_EQ(roles::pickup.get(), static_cast<PickupRole*>(second));
    roles::pickup.release(*second);
    EXPECT_EQ(roles::pickup.get(), nullptr);
}

TEST_F(Roles, AHolderFromAnEarlierEngineIsNobodyInTheNext) {
    make("Holder")->add_component<StubbornPickup>();
    ASSERT_NE(roles::pickup.get(), nullptr);
    engine.reset();
    engine = std::make_unique<engine::Engine>(game_options());
    for (int i = 0; i < 4; ++i) make("Other")->add_component<RoleFiller>();
    EXPECT_EQ(roles::pickup.get(), nullptr);
}

}  // namespace
}  // namespace gs::testing
