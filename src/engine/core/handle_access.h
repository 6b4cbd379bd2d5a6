#pragma once
// Handles from bare ids, for the engine alone: instantiate maps the template's ids onto the copy's.
// A handle made this way is not checked against its target's type until it is read.
#include "platform/ref.h"

namespace gs::detail {

struct HandleAccess {
    template <class T>
    static Ref<T> make(HandleId id) {
        return Ref<T>::from_id(id);
    }
};

}  // namespace gs::detail
