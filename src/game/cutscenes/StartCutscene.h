#pragma once
// One scripted sequence of the gameplay scene, played when its object is first enabled: it hides
// the monster and its controls, then either hands control back and asks the mission controller
// whether the mission is complete, or (once the mission is complete) plays the closing sequence
// and completes it.
#include <string>
#include <vector>

#include "kits/dispersal/dispersal.h"
#include "platform/audio.h"
#include "platform/reflect.h"

namespace gs {

class StartCutscene : public Component {
public:
    using FOM = FadingMode;

    Ref<PixelDispersal> disperseScript;
    int count = 0;
    // Dispersal entries: entry i is element i of each of these lists.
    std::vector<float> executionInterval;
    std::vector<Ref<GameObject>> effects;
    std::vector<float> maxPartilceMultiplier{1.0f};
    Ref<GameObject> MyBaseTree;
    std::vector<FOM> fadingMode{FOM::outInstantly};
    std::vector<float> fadingDelay;
    std::vector<float> fadingDuration;
    std::vector<float> outInDuration;
    std::vector<std::string> materialSubstitute;  // empty entry: none
    std::vector<std::string> audioClip;
    Ref<GameObject> Wave;
    Ref<GameObject> Tree;
    Ref<GameObject> FadePanel;
    Ref<GameObject> TpsPlayer;
    Ref<GameObject> TpsCamera;
    Ref<GameObject> TpsControl;
    float StartTime = 0;
    Ref<AudioSource> MusicAudio;
    bool isTovaWork = false;

    void awake() override;
    void start() override;
    void on_disable() override;

    void PlayAction(int i);
    void FOMConvert(int i);

    static void reflect(TypeBuilder<StartCutscene>& t);

private:
    Routine Action();
    /// Whether entry i exists in every per-entry list; logs which list lacks it when not.
    bool has_entry(int i) const;
    void show(const Ref<GameObject>& obj, const char* field, bool on);
    void enable_music();
    void resume_level_music();

    // The level's music, held while this sequence's own plays: two tunes at once clash.
    Ref<AudioSource> held_music_;
};

}  // namespace gs
