/*
 * Holds the shared mission state in one component whose method bodies are spread over several
 * source files. Triggers leave a value here, such as CurentBasenumber or TempHealth, and show a
 * button; the method registered for that button later acts on the stored value. Timed work such as
 * typing a message or refilling a power bar runs in routines that outlive the call that started
 * them. Base progress comes from comparing static totals with the objects that still carry a
 * base's tag.
 */
#pragma once
// The controller of the gameplay scene: mission state, panels, audio levels, quality, and the ways
// out of the scene. Every other mission behaviour reaches it through `instance`.
#include <string>
#include <vector>

#include "kits/character/character.h"
#include "platform/audio.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace gs {

class GameManager : public Component {
public:
    bool CutScenePlay = false;
    Ref<GameObject> Environment;
    Ref<GameObject> TpsPlayer;
    Ref<GameObject> Explod_Object;
    Ref<GameObject> Soldiers;
    Ref<GameObject> CutScene;
    Ref<Animator> PlayerAnimator;
    Ref<GameObject> EffectSpwnPostion;
    Ref<GameObject> StompEffect;  // template
    Ref<GameObject> VorrelEffcet;
    Ref<Image> FillStompPower;
    Ref<Image> FillVorrelPower;
    Ref<GameObject> Loading;
    Ref<GameObject> PlayControl;
    Ref<GameObject> PausePanel;
    Ref<GameObject> FailPanel;
    Ref<GameObject> CompletePanel;
    Ref<GameObject> ReviveButton;
    Ref<GameObject> ObjectivePanel;
    // One percentage label per base, at index 0 to 2. BasesDestroy reads it with at(), so a
    // shorter list throws std::out_of_range.
    std::vector<Ref<Text>> TeskText;
    // The divisors for the base percentages; BasesDestroy returns before dividing when one is zero
    // or less. Being static, they outlive the component and keep their values until something sets
    // them again.
    static inline int TotalBaseOneObject = 0;
    static inline int TotalBaseTwoObject = 0;
    static inline int TotalBaseThreeObject = 0;
    // Set by BasesDestroy once a base reaches 85 percent, and read by RedZone to decide whether to
    // offer healing.
    bool BaseOne = false;
    bool BaseTwo = false;
    bool BaseThree = false;
    Ref<GameObject> RevivePlayer;  // template
    Ref<ThirdPersonCamera> ThirdPerson_Camera;
    Ref<CharacterHealth> Character_Health;
    Ref<GameObject> PickUPButton;
    Ref<Component> _Disperse;  // the dispersal controller
    Ref<GameObject> FinalCutScene;
    Ref<GameObject> FadePanel;
    bool Complete = false;
    bool Fail = false;
    Ref<Text> Msg;
    Ref<AudioSource> SoundAudio;
    Ref<AudioSource> MusicAudio;
    Ref<AudioSource> PickUpSource;
    Color LowColor{0.35f, 0.38f, 0.45f, 1};
    Color MediumColor{0.5f, 0.55f, 0.6f, 1};
    Color HighColor{0.7f, 0.75f, 0.8f, 1};
    static inline Ref<GameManager> instance;
    // The number of the zone entered last, written by RedZone and kept after leaving it. HealBase
    // picks the cutscene from it; 0 matches none.
    int CurentBasenumber = 0;
    Ref<GameObject> base1CutScene;
    Ref<GameObject> base2CutScene;
    Ref<GameObject> base3CutScene;
    Ref<GameObject> healButton;
    Ref<GameObject> base1Tree;
    Ref<GameObject> base2Tree;
    Ref<GameObject> base3Tree;

    void awake() override;
    void start() override;

    void GamePause();
    void GameResume();
    void ShowObjectivePanel(std::string Name);
    void GameReStart();
    void BackToMainMenu();
    void ReviveAds();
    void SetGameQulity(int number);
    void GameComplete();
    void GameFail();
    void GameRevive();
    void CheckGameComplete();

    // Bases, messages and healing (GameManagerBases.cpp).
    void BasesDestroy(std::string ObjTag, Ref<GameObject> obj);
    void ShowMsg(std::string msg, std::string zone);
    void HealBase();
    // Abilities (GameManagerAbilities.cpp); each button passes itself.
    void PlayStompEffcet(Ref<GameObject> name);
    void PlayVorrelEffcet(Ref<GameObject> name);
    // Pickups (GameManagerPickups.cpp).
    void FindHealth(Ref<GameObject> name, float health);
    void AddHealth();

    static void reflect(TypeBuilder<GameManager>& t);

private:
    static void reflect_bases(TypeBuilder<GameManager>& t);
    static void reflect_abilities(TypeBuilder<GameManager>& t);
    static void reflect_pickups(TypeBuilder<GameManager>& t);
    Routine printMag(std::string Name);
    Routine EffectSpwn(Ref<GameObject> name);
    // Not a coroutine itself: it empties the bar during the call and returns the routine made by
    // refill.
    Routine FillPower(Ref<GameObject> name);
    Routine refill(Ref<Image> bar, Ref<GameObject> button);

    void MusicStatus(bool check);
    void SoundStatus(bool check);
    void Changed();
    Routine FinalCutSceneEnable();

    // Working values of the latest base report: with 20 objects and 3 left they become 17, 1700
    // and 85.
    int BaseDestroyCounter = 0;
    float multiply = 0;
    float division = 0;
    std::vector<Ref<GameObject>> baseone;
    std::vector<Ref<GameObject>> basetwo;
    std::vector<Ref<GameObject>> basethree;
    Ref<GameObject> TempGameobject;
    float TempHealth = 0;
    bool Revive = false;
};

}  // namespace gs
