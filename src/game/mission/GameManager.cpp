/*
 * Runs the level around the fight: it sets up the scene, applies sound and quality settings,
 * freezes and resumes time behind the panels, and handles failure, revival and the ending. awake()
 * publishes the shared instance and switches the scene's parts on; start() then counts each base's
 * tagged objects and applies the stored settings. Pause, objective, fail and complete screens all
 * work through the global time scale, so each way out of them sets it back to 1. A revival
 * replaces the monster and repoints whatever referred to the old one.
 */
#include "game/mission/GameManager.h"

#include "game/mission/Roles.h"
#include "kits/dispersal/dispersal.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace gs {

namespace {
// The scene's references are editor settings; an unset one is a broken scene and throws, which the
// engine logs with the operation that met it.
void show(const Ref<GameObject>& obj, bool on) { obj->set_active(on); }

void play(const Ref<AudioSource>& src) { src->play(); }

// A snapshot: objects tagged or untagged after the call do not change the returned list.
std::vector<Ref<GameObject>> tagged(std::string_view tag) {
    std::vector<Ref<GameObject>> out;
    for (GameObject* o : scene::find_with_tag(tag)) out.emplace_back(o);
    return out;
}
}  // namespace

void GameManager::awake() {
    // Set before anything else here, since other components reach the mission through this
    // reference and skip their work while it is empty.
    instance = Ref<GameManager>(this);
    Complete = false;
    show(Environment, true);
    show(Explod_Object, true);
    show(TpsPlayer, true);
    show(Soldiers, true);
    show(VorrelEffcet, false);
    show(Loading, false);
    if (CutScenePlay) show(CutScene, true);
}

void GameManager::start() {
    show(healButton, false);
    Fail = false;
    baseone = tagged("baseone");
    basetwo = tagged("basetwo");
    basethree = tagged("basethree");
    // Static totals, so they are overwritten at each level start; they hold how many objects
    // carried the tag at that moment, not how many still stand.
    TotalBaseOneObject = static_cast<int>(baseone.size());
    TotalBaseTwoObject = static_cast<int>(basetwo.size());
    TotalBaseThreeObject = static_cast<int>(basethree.size());
    // Vegetation shows from the start for a base whose flag is already set in the scene;
    // BaseRestoration takes visible trees as the sign that the base is restored.
    show(base2Tree, BaseTwo);
    show(base3Tree, BaseThree);
    show(base1Tree, BaseOne);
    // The parent stays active while its children are hidden, so that a soldier can later be shown
    // on its own.
    for (GameObject* soldier : Soldiers->children()) soldier->set_active(false);
    MusicStatus(true);
    SoundStatus(true);
    // Every other music source of the level (the cutscenes', the victory) follows the stored
    // setting, whatever MusicStatus later does to the background music.
    audio::set_group_volume("music", prefs::get_int("Music") == 0 ? 1.0f : 0.0f);
    SetGameQulity(prefs::get_int("Quality"));
}

// A stored value of 0 means music is on. The argument can silence it but cannot override the
// player's choice: with 1 stored, MusicStatus(true) still gives volume 0. The setting itself is
// not written.
void GameManager::MusicStatus(bool check) {
    MusicAudio->volume = (prefs::get_int("Music") == 0 && check) ? 1.0f : 0.0f;
}

// Same rule as MusicStatus, with 0 stored meaning on; the one result goes to both sources and to
// the whole effects group so that they stay in step.
void GameManager::SoundStatus(bool check) {
    float v = (prefs::get_int("Sounds") == 0 && check) ? 1.0f : 0.0f;
    SoundAudio->volume = v;
    PickUpSource->volume = v;
    // And every sound of the level with them.
    audio::set_group_volume("effects", v);
}

// Higher levels bring the fog closer: it starts at 50 for levels 0 and 1, at 15 for 2 and at 5 for
// 3. Another number still reaches the renderer but leaves sky colour and fog as they were.
void GameManager::SetGameQulity(int number) {
    render::set_quality_level(number);
    switch (number) {
        case 0:
        case 1:
            render::set_ambient_sky_color(LowColor);
            render::set_fog_start_distance(50);
            break;
        case 2:
            render::set_ambient_sky_color(MediumColor);
            render::set_fog_start_distance(15);
            break;
        case 3:
            render::set_ambient_sky_color(HighColor);
            render::set_fog_start_distance(5);
            break;
        default: break;
    }
}

void GameManager::GamePause() {
    time::set_scale(0);
    play(SoundAudio);
    show(PausePanel, true);
    MusicStatus(false);
}

void GameManager::GameResume() {
    time::set_scale(1);
    play(SoundAudio);
    show(PausePanel, false);
    // Asks for music again, yet a player who has switched it off still hears none.
    MusicStatus(true);
}

void GameManager::ShowObjectivePanel(std::string Name) {
    play(SoundAudio);
    // Only the exact word "show" opens the panel and freezes time; any other text, an empty one
    // included, closes it and lets time run. Music is left as it is, unlike in GamePause.
    if (Name == "show") {
        show(ObjectivePanel, true);
        time::set_scale(0);
    } else {
        show(ObjectivePanel, false);
        time::set_scale(1);
    }
}

void GameManager::GameReStart() {
    // The pause and fail screens leave the scale at 0, so it is put back before the new scene
    // loads.
    time::set_scale(1);
    play(SoundAudio);
    show(Loading, true);
    // Fail is cleared in start() and set in GameFail, so a restart from the pause menu in an
    // unfailed run shows no ad.
    if (Fail)
        if (auto* ads = roles::ad_service.get()) ads->ShowAdds();
    scene::load("Gameplay");
}

void GameManager::BackToMainMenu() {
    time::set_scale(1);
    play(SoundAudio);
    show(Loading, true);
    if (auto* ads = roles::ad_service.get()) ads->ShowAdds();
    scene::load("MainMenu");
}

void GameManager::GameComplete() {
    MusicStatus(false);
    time::set_scale(0);
    show(CompletePanel, true);
    // The ad service is optional: without it the panel still shows and time still stops.
    if (auto* ads = roles::ad_service.get()) {
        ads->ShowAdds();
        ads->LogEvent("Game Complete");
    }
}

void GameManager::GameFail() {
    time::set_scale(0);
    MusicStatus(false);
    show(FailPanel, true);
    // Offered while no revival has been used and a rewarded video is ready. After a revival the
    // first test is already false, so the ad state is not even asked for.
    show(ReviveButton, !Revive && ads::is_ready(ads::kVideo, "rewardedVideo"));
    Fail = true;
    if (auto* ads = roles::ad_service.get()) ads->LogEvent("Game Fail");
}

void GameManager::ReviveAds() {
    play(SoundAudio);
    // This asks for the ad and does no reviving itself; GameRevive is a separate operation.
    if (auto* ads = roles::ad_service.get()) ads->ShowRewardedAd("revive", 0);
}

namespace {
// The HUD's buttons that act on the monster itself (attack) follow it to the fresh one: the same
// type of component on the new monster takes each binding that pointed at the old one.
void follow_monster(GameObject* hud, GameObject& old, GameObject& fresh) {
    if (!hud) return;
    for (Button* b : hud->get_components_in_children<Button>(true))
        for (Binding& binding : b->onClick) {
            // Bindings with no live target, or with a target on some other object, stay as they
            // are. The target is replaced in place, so the rest of the binding is kept.
            Component* c = binding.target.get();
            if (!c || &c->game_object() != &old) continue;
            if (Component* same = fresh.get_component(c->type())) binding.target = Ref<Component>(same);
        }
}
}  // namespace

void GameManager::GameRevive() {
    Revive = true;
    time::set_scale(1);
    show(PlayControl, true);
    show(FailPanel, false);
    // The old monster has to last through the handover: its place and rotation go to the new one,
    // and follow_monster recognises bindings by its address. It is held by reference because
    // TpsPlayer is pointed at the new monster further down.
    GameObject& old = *TpsPlayer;
    GameObject* fresh = scene::instantiate(*RevivePlayer, old.position(), old.rotation());
    // From here each holder of the old monster is moved over: camera, pickup role, animator,
    // health, health bar and HUD buttons. Anything new that keeps a reference to the monster needs
    // a step here as well.
    if (ThirdPersonCamera* cam = ThirdPerson_Camera.get()) cam->follow(fresh->get_component<CharacterMotor>());
    if (auto* pickup = roles::pickup.get()) pickup->set_player(Ref<GameObject>(fresh));
    PlayerAnimator = Ref<Animator>(fresh->get_component<Animator>());
    Character_Health = Ref<CharacterHealth>(fresh->get_component<CharacterHealth>());
    if (HealthBar* bar = HealthBar::instance()) bar->target = Ref<GameObject>(fresh);
    follow_monster(PlayControl.get(), old, *fresh);
    scene::destroy(&old);
    TpsPlayer = Ref<GameObject>(fresh);
    // The old monster is only removed at the end of the frame, so its own blast effect may still
    // be found by tag: prefer the one that belongs to the new monster.
    GameObject* effect = nullptr;
    for (GameObject* e : scene::find_with_tag("effect")) {
        bool mine = false;
        // Climbs from the effect through its parents until it meets the new monster; the effect
        // object itself is tested first.
        for (GameObject* a = e; a && !mine; a = a->parent()) mine = a == fresh;
        if (mine) {
            effect = e;
            break;
        }
        // Fallback: the first effect found is kept until one under the new monster turns up. If
        // the old monster's comes first and the new one's second, the second replaces it and the
        // search ends.
        if (!effect) effect = e;
    }
    VorrelEffcet = Ref<GameObject>(effect);
    show(VorrelEffcet, false);
    // The reference is of a more general type, so the cast yields null for anything that is not a
    // DispersalRole, and the handover is then skipped. It comes before PlayAction so that the
    // controller already has the new monster's dispersal.
    if (auto* controller = dynamic_cast<DispersalRole*>(_Disperse.get()))
        controller->set_dispersal(Ref<PixelDispersal>(fresh->get_component<PixelDispersal>()));
    if (auto* disperse = roles::dispersal.get()) disperse->PlayAction();
    // The call is made by name, so this text has to match the operation registered in reflect().
    // It follows PlayAction with ChangeMode after three seconds, much as the death sequence pairs
    // the two.
    invoke("Changed", 3);
    // GameFail turned the music down; this brings it back if the stored setting allows it.
    if (prefs::get_int("Music") == 0) MusicAudio->volume = 1;
}

void GameManager::Changed() {
    if (auto* disperse = roles::dispersal.get()) disperse->ChangeMode();
}

void GameManager::CheckGameComplete() {
    if (BaseOne && BaseTwo && BaseThree) {
        // Set at once, about four seconds before the final cutscene appears, so code reading the
        // flag sees the win without waiting for the fade.
        Complete = true;
        start_routine(FinalCutSceneEnable());
    }
}

// The fade panel comes up at three seconds and the cutscene at four, so the switch happens behind
// the fade.
Routine GameManager::FinalCutSceneEnable() {
    co_await seconds(3);
    show(FadePanel, true);
    co_await seconds(1);
    show(FinalCutScene, true);
}

// The text names are what scene data, button bindings and delayed calls go by, so renaming a
// member here means changing those too.
void GameManager::reflect(TypeBuilder<GameManager>& t) {
    t.field("CutScenePlay", &GameManager::CutScenePlay)
        .field("Environment", &GameManager::Environment)
        .field("TpsPlayer", &GameManager::TpsPlayer)
        .field("Explod_Object", &GameManager::Explod_Object)
        .field("Soldiers", &GameManager::Soldiers)
        .field("CutScene", &GameManager::CutScene)
        .field("PlayerAnimator", &GameManager::PlayerAnimator)
        .field("EffectSpwnPostion", &GameManager::EffectSpwnPostion)
        .field("StompEffect", &GameManager::StompEffect)
        .field("VorrelEffcet", &GameManager::VorrelEffcet)
        .field("FillStompPower", &GameManager::FillStompPower)
        .field("FillVorrelPower", &GameManager::FillVorrelPower)
        .field("Loading", &GameManager::Loading)
        .field("PlayControl", &GameManager::PlayControl)
        .field("PausePanel", &GameManager::PausePanel)
        .field("FailPanel", &GameManager::FailPanel)
        .field("CompletePanel", &GameManager::CompletePanel)
        .field("ReviveButton", &GameManager::ReviveButton)
        .field("ObjectivePanel", &GameManager::ObjectivePanel)
        .field("TeskText", &GameManager::TeskText)
        .static_field("TotalBaseOneObject", &GameManager::TotalBaseOneObject)
        .static_field("TotalBaseTwoObject", &GameManager::TotalBaseTwoObject)
        .static_field("TotalBaseThreeObject", &GameManager::TotalBaseThreeObject)
        .state("BaseDestroyCounter", &GameManager::BaseDestroyCounter)
        .state("multiply", &GameManager::multiply)
        .state("division", &GameManager::division)
        .field("BaseOne", &GameManager::BaseOne)
        .field("BaseTwo", &GameManager::BaseTwo)
        .field("BaseThree", &GameManager::BaseThree)
        .state("baseone", &GameManager::baseone)
        .state("basetwo", &GameManager::basetwo)
        .state("basethree", &GameManager::basethree)
        .field("RevivePlayer", &GameManager::RevivePlayer)
        .field("ThirdPerson_Camera", &GameManager::ThirdPerson_Camera)
        .field("Character_Health", &GameManager::Character_Health)
        .field("PickUPButton", &GameManager::PickUPButton)
        .field("_Disperse", &GameManager::_Disperse)
        .state("TempGameobject", &GameManager::TempGameobject)
        .state("TempHealth", &GameManager::TempHealth)
        .state("Revive", &GameManager::Revive)
        .field("FinalCutScene", &GameManager::FinalCutScene)
        .field("FadePanel", &GameManager::FadePanel)
        .field("Complete", &GameManager::Complete)
        .field("Fail", &GameManager::Fail)
        .field("Msg", &GameManager::Msg)
        .field("SoundAudio", &GameManager::SoundAudio)
        .field("MusicAudio", &GameManager::MusicAudio)
        .field("PickUpSource", &GameManager::PickUpSource)
        .field("LowColor", &GameManager::LowColor)
        .field("MediumColor", &GameManager::MediumColor)
        .field("HighColor", &GameManager::HighColor)
        .static_field("instance", &GameManager::instance)
        .field("CurentBasenumber", &GameManager::CurentBasenumber)
        .field("base1CutScene", &GameManager::base1CutScene)
        .field("base2CutScene", &GameManager::base2CutScene)
        .field("base3CutScene", &GameManager::base3CutScene)
        .field("healButton", &GameManager::healButton)
        .field("base1Tree", &GameManager::base1Tree)
        .field("base2Tree", &GameManager::base2Tree)
        .field("base3Tree", &GameManager::base3Tree)
        .op("GamePause", &GameManager::GamePause)
        .op("GameResume", &GameManager::GameResume)
        .op("ShowObjectivePanel", &GameManager::ShowObjectivePanel)
        .op("GameReStart", &GameManager::GameReStart)
        .op("BackToMainMenu", &GameManager::BackToMainMenu)
        .op("ReviveAds", &GameManager::ReviveAds)
        .op("SetGameQulity", &GameManager::SetGameQulity)
        .op("GameComplete", &GameManager::GameComplete)
        .op("GameFail", &GameManager::GameFail)
        .op("GameRevive", &GameManager::GameRevive)
        .op("CheckGameComplete", &GameManager::CheckGameComplete)
        .op("Changed", &GameManager::Changed);
    // The bases, abilities and pickups add their own members to the same type description, so it
    // is complete only after these three calls.
    reflect_bases(t);
    reflect_abilities(t);
    reflect_pickups(t);
}
GS_REGISTER(GameManager)

}  // namespace gs
