// The free-cash popup with an ad service whose video starts or does not, and with none at all.
#include <gtest/gtest.h>

#include "game/frontend/FreeCash.h"
#include "game/mission/Roles.h"
#include "platform/scene.h"
#include "support/fake_ads.h"
#include "support/game_fixture.h"

namespace gs::testing {
namespace {

// Takes the free-cash popup through opening, closing and asking for a video, and checks which of
// its three views is on afterwards. Each test builds the popup with open_popup, acts through
// call_operation and reads the outcome from views() and the cash label. Whether a video starts is
// decided by a fake ad service that the test claims for the role, or leaves unclaimed.
class FreeCashPopup : public GameTest {
protected:
    GameObject *popup = nullptr, *get = nullptr, *none = nullptr, *offer = nullptr;
    Text* cash = nullptr;
    FreeCash* free_cash = nullptr;

    // The popup opens hidden views in the wrong state, so its opening has something to set.
    void open_popup(int reward) {
        popup = make("FreeCash");
        // Inactive while the references are filled in, so the opening runs only at the
        // set_active(true) below, with its fields in place.
        popup->set_active(false);
        free_cash = popup->add_component<FreeCash>();
        get = make("GetReward", popup);
        none = make("NotAvailable", popup);
        offer = make("Offer", popup);
        offer->set_active(false);
        cash = make("Cash", get)->add_component<Text>();
        free_cash->reward = reward;
        free_cash->popupGetReward = get->ref();
        free_cash->popupRewardNotAvailble = none->ref();
        free_cash->popupViewAddsConfirmation = offer->ref();
        free_cash->cash = Ref<Text>(cash);
        popup->set_active(true);
    }
    std::string views() const {
        // The order is fixed, so "offer " on its own also proves that the other two views are off.
        return std::string(offer->active_self() ? "offer " : "") + (get->active_self() ? "get " : "") +
               (none->active_self() ? "none " : "");
    }
};

TEST_F(FreeCashPopup, OpeningShowsTheOfferAloneEveryTime) {
    open_popup(50);
    EXPECT_EQ(views(), "offer ");
    // Leaves a stale view behind for the second opening to clear.
    none->set_active(true);
    ASSERT_TRUE(call_operation(*free_cash, "btnClosePopup"));
    EXPECT_FALSE(popup->active_self());
    popup->set_active(true);
    EXPECT_EQ(views(), "offer ");
}

TEST_F(FreeCashPopup, TheAmountShowsOnlyWhenAVideoStarted) {
    struct Case {
        const char* what;
        bool service;
        bool video_starts;
        const char* views;
        const char* amount;
    } cases[] = {
        {"a video starts", true, true, "get ", "50"},
        {"no video ready", true, false, "none ", ""},
        {"no ad service", false, false, "none ", ""},
    };
    for (const Case& c : cases) {
        GameObject* holder = make("Ads");
        auto* ads = holder->add_component<FakeAds>();
        ads->video_starts = c.video_starts;
        // Without the claim the fake still exists, and its empty call list shows that the popup
        // did not reach it.
        if (c.service) roles::ad_service.claim(*ads);
        open_popup(50);
        ASSERT_TRUE(call_operation(*free_cash, "btnViewAdd"));
        EXPECT_EQ(views(), c.views) << c.what;
        EXPECT_EQ(cash->text, c.amount) << c.what;
        EXPECT_EQ(ads->calls,
                  c.service ? std::vector<std::string>{"ShowRewardedAd cash 50"} : std::vector<std::string>{})
            << c.what;
        roles::ad_service.release(*ads);
        scene::destroy(holder);
        scene::destroy(popup);
        // A destroy lands at the end of a frame, so this clears both objects before the next case.
        frames(1);
    }
}

}  // namespace
}  // namespace gs::testing
