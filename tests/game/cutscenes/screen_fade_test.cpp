// The fade panel: up from clear, held, down again and hidden, in game time; never a target for
// presses; and in the level, opaque exactly while the shot changes under it.
#include <limits>

#include "game/cutscenes/ScreenFade.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/gameplay_fixture.h"

namespace gs::testing {
namespace {

// Sets up an inactive panel with an image and a fade. Showing the panel starts the fade, so the
// tests drive it by activating the panel and stepping frames, then read the opacity, the image's
// alpha and whether the panel is still active.
class Fade : public GameTest {
protected:
    GameObject* panel = nullptr;
    Image* image = nullptr;
    ScreenFade* fade = nullptr;

    // Durations that fall on whole frames at 60 fps: 30, 15 and 15 frames.
    void SetUp() override {
        panel = make("Panel");
        // Inactive while it is being assembled, so the first showing finds the image and the
        // durations already in place.
        panel->set_active(false);
        image = panel->add_component<Image>();
        // An alpha other than 1 tells scaling from overwriting: at opacity 0.4 the image must read
        // 0.32.
        image->color = {0, 0, 0, 0.8f};
        fade = panel->add_component<ScreenFade>();
        fade->fadeIn = 0.5f;
        fade->hold = 0.25f;
        fade->fadeOut = 0.25f;
    }
};

TEST_F(Fade, RisesHoldsFallsAndHidesItsPanelScalingTheImagesOwnAlpha) {
    struct Sample {
        int frame;
        float opacity;
        // The fall begins at frame 45 and lasts 15 frames, so frame 54 is 9/15 of the way down, at
        // 0.4, and frame 59 has 1/15 left.
        bool shown;
    } samples[] = {
        {0, 0, true},     {15, 0.5f, true},      {30, 1, true},  {45, 1, true},
        {54, 0.4f, true}, {59, 1.0f / 15, true}, {60, 0, false}, {90, 0, false},
    };
    panel->set_active(true);
    EXPECT_FALSE(image->raycastTarget) << "presses go through to what is behind";
    int at = 0;
    for (const Sample& s : samples) {
        // Sample frames are counted from the showing, so each step advances by the difference from
        // the previous sample.
        frames(s.frame - at);
        at = s.frame;
        EXPECT_NEAR(fade->opacity(), s.opacity, 1e-5) << "frame " << s.frame;
        EXPECT_NEAR(image->color.a, 0.8f * s.opacity, 1e-5) << "frame " << s.frame;
        EXPECT_EQ(panel->active_self(), s.shown) << "frame " << s.frame;
    }
}

TEST_F(Fade, APauseHoldsItAndEachShowingStartsAgainFromClear) {
    panel->set_active(true);
    frames(15);
    ASSERT_NEAR(fade->opacity(), 0.5f, 1e-5);
    time::set_scale(0);
    frames(120);
    EXPECT_NEAR(fade->opacity(), 0.5f, 1e-5) << "held while the game is paused";
    time::set_scale(1);

    // Taken away half-way (as a hand-back does) and shown again: from clear, the whole length.
    panel->set_active(false);
    frames(5);
    panel->set_active(true);
    EXPECT_EQ(image->color.a, 0);
    // A full run is 60 frames. Had the fade resumed from where it was taken away at frame 15, it
    // would have ended after 45.
    frames(59);
    EXPECT_TRUE(panel->active_self());
    frames(1);
    EXPECT_FALSE(panel->active_self());

    // Shown again after it hid itself.
    panel->set_active(true);
    EXPECT_EQ(image->color.a, 0);
    frames(30);
    EXPECT_NEAR(image->color.a, 0.8f, 1e-5);
}

// Negative and NaN durations behave as zero. With no rise the panel is opaque at once; with a rise
// of 0.5 s it starts clear and, having no hold or fall, hides at frame 30.
TEST_F(Fade, ZeroNegativeOrNaNDurationsCutInsteadOfDividingByZero) {
    struct Case {
        float in, hold, out;
        float first_opacity;
        int hidden_after;
    } cases[] = {
        {0, 0.25f, 0, 1, 15},
        {-1, 0.25f, -1, 1, 15},
        {0, 0, 0, 1, 1},
        {0.5f, 0, 0, 0, 30},
        {std::numeric_limits<float>::quiet_NaN(), 0.25f, 0, 1, 15},
    };
    for (const Case& c : cases) {
        fade->fadeIn = c.in;
        fade->hold = c.hold;
        fade->fadeOut = c.out;
        panel->set_active(true);
        EXPECT_EQ(fade->opacity(), c.first_opacity) << c.in << " " << c.hold << " " << c.out;
        // Stops one frame short of the expected end, so the panel must still be up here and gone a
        // frame later. With all durations zero this steps no frames at all.
        frames(c.hidden_after - 1);
        EXPECT_TRUE(panel->active_self()) << c.in << " " << c.hold << " " << c.out;
        // A NaN opacity fails this too, since comparisons with NaN are false.
        EXPECT_TRUE(fade->opacity() >= 0 && fade->opacity() <= 1) << fade->opacity();
        frames(1);
        EXPECT_FALSE(panel->active_self()) << c.in << " " << c.hold << " " << c.out;
        EXPECT_EQ(image->color.a, 0);
    }
}

// The infinite hold makes the total length infinite as well. After the 30-frame rise the opacity
// must stay at exactly 1.
TEST_F(Fade, AnEndlessFadeStaysUpInsteadOfOverflowing) {
    fade->fadeIn = 0.5f;
    fade->hold = std::numeric_limits<float>::infinity();
    fade->fadeOut = 1e30f;
    panel->set_active(true);
    frames(600);
    EXPECT_TRUE(panel->active_self());
    EXPECT_EQ(fade->opacity(), 1);
}

TEST_F(Fade, APanelWithoutAnImageSaysSoAndStillHidesItself) {
    GameObject* bare = make("Bare");
    bare->set_active(false);
    bare->add_component<ScreenFade>();
    bare->set_active(true);
    EXPECT_TRUE(log.contains("ScreenFade /Bare: no Image to fade"));
    // The durations are left at their defaults here, and 72 frames, or 1.2 s, are enough for them
    // to run out.
    frames(72);
    EXPECT_FALSE(bare->active_self());
}

// ---- in the level ---------------------------------------------------------------------------

class LevelFade : public GameplayTest {
protected:
    void SetUp() override { load(); }
    Image& fade_image() { return *gm().FadePanel->get_component<Image>(); }
};

TEST_F(LevelFade, TheFinaleCutsToItsCutsceneUnderFullBlackAndLeavesNothingOverTheCompletionPanel) {
    // Marking all three bases as done lets the completion check begin the finale. The fade panel
    // is up 180 frames later and the cut comes 60 frames after that, when the rise is complete.
    gm().BaseOne = gm().BaseTwo = gm().BaseThree = true;
    gm().CheckGameComplete();
    frames(180);
    ASSERT_TRUE(gm().FadePanel->active_self());
    EXPECT_EQ(fade_image().color.a, 0) << "shown clear, not as an opaque flash";
    EXPECT_FALSE(fade_image().raycastTarget);
    frames(60);
    ASSERT_TRUE(gm().FinalCutScene->active_self());
    EXPECT_EQ(fade_image().color.a, 1) << "the cut to the final cutscene is hidden";
    // Half of the 12-frame fall, so the alpha must lie strictly between its ends.
    frames(6);
    EXPECT_GT(fade_image().color.a, 0);
    EXPECT_LT(fade_image().color.a, 1);
    frames(6);
    EXPECT_FALSE(gm().FadePanel->active_self()) << "down and hidden 0.2 s after the cut";

    // The wait is capped at 600 frames, so a panel that never appears fails the assertion below
    // instead of hanging the test.
    for (int f = 0; f < 600 && !gm().CompletePanel->active_self(); ++f) frames(1);
    ASSERT_TRUE(gm().CompletePanel->active_self());
    EXPECT_FALSE(gm().FadePanel->active_self());
}

TEST_F(LevelFade, AHandBackReturnsTheMonsterUnderFullBlack) {
    gm().TpsPlayer->set_active(true);
    gm().base1CutScene->set_active(true);
    // The cutscene takes the monster away within this frame. Without that check the loop below
    // could end at once and prove nothing.
    frames(1);
    ASSERT_FALSE(gm().TpsPlayer->active_self());
    int f = 0;
    // Steps one frame at a time and stops on the very frame the monster returns, so the alpha
    // checked below belongs to the moment of the switch.
    for (; f < 1200 && !gm().TpsPlayer->active_self(); ++f) frames(1);
    ASSERT_TRUE(gm().TpsPlayer->active_self()) << "the monster came back";
    ASSERT_TRUE(gm().FadePanel->active_self());
    EXPECT_EQ(fade_image().color.a, 1);
    frames(12);
    EXPECT_FALSE(gm().FadePanel->active_self());
    EXPECT_EQ(fade_image().color.a, 0);
}

}  // namespace
}  // namespace gs::testing
