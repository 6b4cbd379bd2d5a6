/*
 * Helpers that let menu code carry on when a scene setting is missing: each checks its reference
 * first and, if it is unset, logs the owner's type and scene path and changes nothing.
 */
#include "game/frontend/MenuSupport.h"

#include "platform/log.h"
#include "platform/random.h"

namespace gs::menu {

void show(const Ref<GameObject>& target, bool on, const Component& owner, const char* field) {
    if (GameObject* o = target.get()) {
        o->set_active(on);
        return;
    }
    log::warning(owner.type().name, " at ", owner.game_object().path(), ": ", field, " is not set; nothing to ",
                 on ? "show" : "hide");
}

void random_description(const std::vector<std::string>& descriptions, bool enabled, const Ref<Text>& label,
                        const Component& owner) {
    if (!enabled) return;
    if (descriptions.empty()) {
        log::warning(owner.type().name, " at ", owner.game_object().path(),
                     ": showRandomDescriptions is set but descritions is empty; the text stays");
        return;
    }
    Text* text = label.get();
    if (!text) {
        log::warning(owner.type().name, " at ", owner.game_object().path(), ": descriptionText is not set");
        return;
    }
    // The index stays in bounds because range must leave out its upper end: three descriptions
    // give 0, 1 or 2. An empty list has to return earlier, since no index would be valid.
    text->text = descriptions[static_cast<size_t>(random::range(0, static_cast<int>(descriptions.size())))];
}

}  // namespace gs::menu
