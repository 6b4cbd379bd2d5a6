#pragma once
// The destruction kit: breaks an object into fragments that fly apart and clean themselves up.
#include "platform/scene.h"

namespace gs::destruction {

/// Explodes `obj` at once: its renderer is hidden, its colliders stop blocking, and fragments of
/// its size fly apart under physics and are removed a few seconds later. The object itself stays
/// (inactive renderers, disabled colliders) so that references to it remain valid.
void explode(GameObject& obj);

}  // namespace gs::destruction
