/*
 * Drives the main menu from command strings and keeps the sound, music and quality settings. On
 * start it applies the stored settings to buttons, volumes and render quality. After that,
 * MainMenu switches panels or hands a command to the setters, which update the display, the audio
 * and the preference store together, so the next start finds the same state.
 */
#include "game/frontend/MainMenu_Manager.h"

#include "game/frontend/MenuSupport.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace gs {

namespace {
// Sound and music are stored inverted: 0 means on and 1 means muted. Readers must test for 0, as
// start does.
constexpr const char* kSounds = "Sounds";
constexpr const char* kMusic = "Music";
constexpr const char* kQuality = "Quality";
}  // namespace

void MainMenu_Manager::show(const Ref<GameObject>& o, bool on, const char* field) { menu::show(o, on, *this, field); }

// A missing source is logged and skipped, so the rest of the setting still takes effect.
void MainMenu_Manager::set_volume(const Ref<AudioSource>& source, float volume, const char* field) {
    if (AudioSource* a = source.get()) a->volume = volume;
    else log::warning("MainMenu_Manager at ", game_object().path(), ": ", field, " is not set");
}

void MainMenu_Manager::set_sound(bool on) {
    // The visible button is the one offering the opposite action: with sound on, the "on" button
    // is hidden and the "off" button shown.
    show(SoundOnButton, !on, "SoundOnButton");
    show(SoundOffButton, on, "SoundOffButton");
    // Both the menu's own source and the whole effects group are set, so sounds played through
    // other sources in that group follow too.
    set_volume(SoundAudio, on ? 1.0f : 0.0f, "SoundAudio");
    audio::set_group_volume("effects", on ? 1.0f : 0.0f);
    prefs::set_int(kSounds, on ? 0 : 1);
}

// Mirrors set_sound for the "music" group and its own key; a change to the storage convention must
// be made in both, and in start.
void MainMenu_Manager::set_music(bool on) {
    show(MusicOnButton, !on, "MusicOnButton");
    show(MusicOffButton, on, "MusicOffButton");
    set_volume(MusicAudio, on ? 1.0f : 0.0f, "MusicAudio");
    audio::set_group_volume("music", on ? 1.0f : 0.0f);
    prefs::set_int(kMusic, on ? 0 : 1);
}

void MainMenu_Manager::start() {
    // The time scale is global, so this keeps a value set elsewhere from carrying over into the
    // menu.
    time::set_scale(1);
    // Shown as stored, without writing: the keys come into being at the first command.
    const bool sound_on = prefs::get_int(kSounds) == 0;
    set_volume(SoundAudio, sound_on ? 1.0f : 0.0f, "SoundAudio");
    // The menu's other sounds (popups, the chest) follow the setting too.
    audio::set_group_volume("effects", sound_on ? 1.0f : 0.0f);
    // Same button rule as set_sound: a stored 1 makes sound_on false, which hides SoundOffButton
    // and shows SoundOnButton.
    show(sound_on ? SoundOnButton : SoundOffButton, false, sound_on ? "SoundOnButton" : "SoundOffButton");
    show(sound_on ? SoundOffButton : SoundOnButton, true, sound_on ? "SoundOffButton" : "SoundOnButton");
    const bool music_on = prefs::get_int(kMusic) == 0;
    set_volume(MusicAudio, music_on ? 1.0f : 0.0f, "MusicAudio");
    audio::set_group_volume("music", music_on ? 1.0f : 0.0f);
    show(music_on ? MusicOnButton : MusicOffButton, false, music_on ? "MusicOnButton" : "MusicOffButton");
    show(music_on ? MusicOffButton : MusicOnButton, true, music_on ? "MusicOffButton" : "MusicOnButton");
    // Gives a first run a valid level before it is read back below.
    if (!prefs::has_key(kQuality)) prefs::set_int(kQuality, 1);
    if (AdServiceRole* ads = menu::ads()) ads->LogEvent("MainMenu");
    // Comes after the volumes are set because SetGameQulity plays the click, which must already
    // respect a muted setting.
    SetGameQulity(prefs::get_int(kQuality));
}

// Applies a quality level from a button or from the store: the mark, the render level and the
// stored value change together. An out-of-range number is replaced by 1 and that 1 is stored, so
// the bad value does not come back on the next start.
void MainMenu_Manager::SetGameQulity(int number) {
    ClickSound();
    const int marks = static_cast<int>(selected.size());
    // A stored level that no control offers (the store is editable from outside) would leave the
    // menu with no mark and the game at a level it has no look for.
    if (number < 1 || number > 3) {
        log::warning("MainMenu_Manager: quality ", number, " is not 1, 2 or 3; quality 1 is used");
        number = 1;
    }
    // All marks go off first, so at most one is lit whatever was selected before.
    for (int i = 0; i < marks; ++i) show(selected[static_cast<size_t>(i)], false, "selected");
    // Levels count from 1 and the list from 0, so quality 2 lights selected[1]; the list must be
    // in level order. If it is too short, the level is still applied and stored, just without a
    // mark.
    if (number <= marks) show(selected[static_cast<size_t>(number - 1)], true, "selected");
    else log::warning("MainMenu_Manager at ", game_object().path(), ": selected has no mark for quality ", number);
    render::set_quality_level(number);
    prefs::set_int(kQuality, number);
}

void MainMenu_Manager::ClickSound() {
    if (AudioSource* a = SoundAudio.get()) a->play();
    else log::warning("MainMenu_Manager at ", game_object().path(), ": SoundAudio is not set");
}

void MainMenu_Manager::LoadingScene() { scene::load("Gameplay"); }

// Commands are matched exactly, including case. An unknown one plays the click and changes nothing
// else.
void MainMenu_Manager::MainMenu(std::string name) {
    ClickSound();
    if (name == "play") {
        // Switched on before the load is requested, so the panel is there to cover the scene
        // change.
        show(LoadingPanel, true, "LoadingPanel");
        LoadingScene();
        show(MainMenuPanel, false, "MainMenuPanel");
        if (AdServiceRole* ads = menu::ads()) ads->ShowAdds();
    } else if (name == "more") {
        show(MoreGamePanel, true, "MoreGamePanel");
        show(MainMenuPanel, false, "MainMenuPanel");
    } else if (name == "moreyes") {
        // The prompt closes and the menu returns as the page is opened, so the player comes back
        // to a usable menu.
        app::open_url(app::developer_page());
        show(MoreGamePanel, false, "MoreGamePanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "moreno") {
        show(MoreGamePanel, false, "MoreGamePanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "policy") {
        show(PolicyPanel, true, "PolicyPanel");
        show(MainMenuPanel, false, "MainMenuPanel");
    } else if (name == "policyyes") {
        // Without a link provider no page opens, but the panel still closes and the menu returns.
        if (AdMenuRole* links = menu::ad_links()) app::open_url(links->privacy_policy_link());
        show(PolicyPanel, false, "PolicyPanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "policyno") {
        show(PolicyPanel, false, "PolicyPanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "rate") {
        show(RateUsPanel, true, "RateUsPanel");
        show(MainMenuPanel, false, "MainMenuPanel");
    } else if (name == "yes") {
        // The suffix starts with "&", so it relies on the store page address already having a
        // query part.
        app::open_url(app::store_page() + "&showAllReviews=true");
        show(RateUsPanel, false, "RateUsPanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "no") {
        show(RateUsPanel, false, "RateUsPanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "exit") {
        show(ExitPanel, true, "ExitPanel");
        show(MainMenuPanel, false, "MainMenuPanel");
        // The ad role is told when the prompt opens, whatever the player then answers; quitting
        // waits for "exityes".
        if (AdMenuRole* links = menu::ad_links()) links->Exit();
    } else if (name == "exityes") {
        app::quit();
    } else if (name == "exitno") {
        show(ExitPanel, false, "ExitPanel");
        show(MainMenuPanel, true, "MainMenuPanel");
    } else if (name == "setting") {
        show(MainMenuPanel, false, "MainMenuPanel");
        show(SettingPanel, true, "SettingPanel");
    } else if (name == "soundon") {
        // The sound and music commands leave the panels alone, so the settings stay open until
        // "ok".
        set_sound(true);
    } else if (name == "soundoff") {
        set_sound(false);
    } else if (name == "musicon") {
        set_music(true);
    } else if (name == "musicoff") {
        set_music(false);
    } else if (name == "ok") {
        show(MainMenuPanel, true, "MainMenuPanel");
        show(SettingPanel, false, "SettingPanel");
    }
}

// Reaches the same setter as the "soundon" and "soundoff" commands, but without the click; any
// text other than "on" or "off" is ignored.
void MainMenu_Manager::SoundOnOff(std::string Name) {
    if (Name == "on") set_sound(true);
    else if (Name == "off") set_sound(false);
}

void MainMenu_Manager::MusicOnOff(std::string Name) {
    if (Name == "on") set_music(true);
    else if (Name == "off") set_music(false);
}

void MainMenu_Manager::reflect(TypeBuilder<MainMenu_Manager>& t) {
    t.field("MainMenuPanel", &MainMenu_Manager::MainMenuPanel)
        .field("ExitPanel", &MainMenu_Manager::ExitPanel)
        .field("SettingPanel", &MainMenu_Manager::SettingPanel)
        .field("RateUsPanel", &MainMenu_Manager::RateUsPanel)
        .field("MoreGamePanel", &MainMenu_Manager::MoreGamePanel)
        .field("PolicyPanel", &MainMenu_Manager::PolicyPanel)
        .field("LoadingPanel", &MainMenu_Manager::LoadingPanel)
        .field("selected", &MainMenu_Manager::selected)
        .field("SoundOnButton", &MainMenu_Manager::SoundOnButton)
        .field("SoundOffButton", &MainMenu_Manager::SoundOffButton)
        .field("SoundAudio", &MainMenu_Manager::SoundAudio)
        .field("MusicOnButton", &MainMenu_Manager::MusicOnButton)
        .field("MusicOffButton", &MainMenu_Manager::MusicOffButton)
        .field("MusicAudio", &MainMenu_Manager::MusicAudio)
        .op("MainMenu", &MainMenu_Manager::MainMenu)
        .op("SetGameQulity", &MainMenu_Manager::SetGameQulity)
        .op("ClickSound", &MainMenu_Manager::ClickSound)
        .op("LoadingScene", &MainMenu_Manager::LoadingScene)
        .op("SoundOnOff", &MainMenu_Manager::SoundOnOff)
        .op("MusicOnOff", &MainMenu_Manager::MusicOnOff);
}
GS_REGISTER(MainMenu_Manager)

}  // namespace gs
