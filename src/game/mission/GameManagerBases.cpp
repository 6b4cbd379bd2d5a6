// Base reports, the message line and healing a base.
#include <cmath>

#include "game/mission/GameManager.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/utf8.h"

namespace gs {

namespace {
// One row per base. The index selects the same base in the totals, the done flags and the labels,
// so those three must keep this order.
struct Base {
    const char* tag;
    int index;  // label and base number − 1
    const char* message;
};
constexpr Base kBases[] = {
    {"baseone", 0, "you have destroyed base one completely."},
    {"basetwo", 1, "you have destroyed base Two completely."},
    {"basethree", 2, "you have destroyed base Three completely."},
};
}  // namespace

// Takes the report that one object of a base is gone and ignores tags outside the table. For
// example, a total of 20 with 3 still tagged gives 17 destroyed, 1700 / 20 = 85, the label "85%"
// and a finished base; with 4 left it is 80 and the base stays open.
void GameManager::BasesDestroy(std::string ObjTag, Ref<GameObject> obj) {
    const Base* base = nullptr;
    for (const Base& b : kBases)
        if (ObjTag == b.tag) base = &b;
    if (!base) return;
    // Untagged before the count below, so the object being reported no longer counts as remaining.
    if (GameObject* o = obj.get()) o->set_tag("Untagged");
    int* totals[] = {&TotalBaseOneObject, &TotalBaseTwoObject, &TotalBaseThreeObject};
    bool* done[] = {&BaseOne, &BaseTwo, &BaseThree};
    int total = *totals[base->index];
    if (total <= 0) {
        // Nothing was registered for this base, so there is no percentage to show.
        log::warning("BasesDestroy: base ", base->tag, " has no registered objects");
        return;
    }
    int remaining = static_cast<int>(scene::find_with_tag(base->tag).size());
    int destroyed = total - remaining;
    BaseDestroyCounter = destroyed;
    multiply = static_cast<float>(destroyed * 100);
    division = multiply / static_cast<float>(total);
    // The cast drops the fraction: 6 of 7 is 85.7, shown as 85% and enough to finish the base.
    int percent = static_cast<int>(division);
    TeskText.at(base->index)->text = std::to_string(percent) + "%";
    // The label above keeps updating after the base is done, but the flag lets the button and the
    // message through only once.
    if (percent < 85 || *done[base->index]) return;
    *done[base->index] = true;
    healButton->set_active(true);
    start_routine(printMag(base->message));
}

// The text is taken by value because the routine keeps reading it across waits, after the caller
// has returned.
Routine GameManager::printMag(std::string Name) {
    Msg->text.clear();
    Msg->game_object().set_active(true);
    // One 16-bit text unit every 0.2 s: a character outside the basic plane takes two.
    for (size_t i = 0; i < Name.size();) {
        const utf8::Decoded c = utf8::decode(Name, i);
        co_await seconds(0.2f);
        if (c.code_point > 0xFFFF) co_await seconds(0.2f);
        // Appends the whole byte sequence of one character, so the label does not show half of a
        // multi-byte one.
        Msg->text += Name.substr(i, c.length);
        i += c.length;
    }
    co_await seconds(2);
    Msg->game_object().set_active(false);
}

// A zone name outside the three skips the lists and just types the message. In a known zone the
// first dead handle hides the line and ends the call without a message; objects earlier in the
// list have been activated by then.
void GameManager::ShowMsg(std::string msg, std::string zone) {
    std::vector<Ref<GameObject>>* objects = zone == "Zone1"   ? &baseone
                                            : zone == "Zone2" ? &basetwo
                                            : zone == "Zone3" ? &basethree
                                                              : nullptr;
    if (objects) {
        for (const Ref<GameObject>& o : *objects) {
            if (!o) {
                Msg->game_object().set_active(false);
                return;
            }
            o->set_active(true);
        }
    }
    start_routine(printMag(msg));
}

// Depends on RedZone having stored the base number first. A number outside 1 to 3 starts no
// cutscene but still hides the button.
void GameManager::HealBase() {
    if (CurentBasenumber == 3) base3CutScene->set_active(true);
    else if (CurentBasenumber == 2) base2CutScene->set_active(true);
    else if (CurentBasenumber == 1) base1CutScene->set_active(true);
    healButton->set_active(false);
}

void GameManager::reflect_bases(TypeBuilder<GameManager>& t) { t.op("HealBase", &GameManager::HealBase); }

}  // namespace gs
