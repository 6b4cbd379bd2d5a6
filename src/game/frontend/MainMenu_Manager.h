#pragma once
// The main menu's panel controller: one command string per button switches panels, and the
// sound, music and quality settings are kept in agreement with what the menu shows.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/reflect.h"

namespace gs {

class MainMenu_Manager : public Component {
public:
    Ref<GameObject> MainMenuPanel;
    Ref<GameObject> ExitPanel;
    Ref<GameObject> SettingPanel;
    Ref<GameObject> RateUsPanel;
    Ref<GameObject> MoreGamePanel;
    Ref<GameObject> PolicyPanel;
    Ref<GameObject> LoadingPanel;
    std::vector<Ref<GameObject>> selected;
    Ref<GameObject> SoundOnButton;
    Ref<GameObject> SoundOffButton;
    Ref<AudioSource> SoundAudio;
    Ref<GameObject> MusicOnButton;
    Ref<GameObject> MusicOffButton;
    Ref<AudioSource> MusicAudio;

    void start() override;
    void MainMenu(std::string name);
    void SetGameQulity(int number);
    void ClickSound();
    void LoadingScene();
    void SoundOnOff(std::string Name);
    void MusicOnOff(std::string Name);
    static void reflect(TypeBuilder<MainMenu_Manager>& t);

private:
    void show(const Ref<GameObject>& o, bool on, const char* field);
    void set_volume(const Ref<AudioSource>& source, float volume, const char* field);
    /// Sound effects (or music) on or muted: buttons, volume and stored value together.
    void set_sound(bool on);
    void set_music(bool on);
};

}  // namespace gs
