/*
 * Exposes the fields of PixelDispersal to reflection and registers the type.
 */
#include "../../platform/kits/dispersal.h"

namespace gs {

void PixelDispersal::reflect(TypeBuilder<PixelDispersal>& t) {
    t.field("targets", &PixelDispersal::targets).field("mode", &PixelDispersal::mode);
}
GS_REGISTER(PixelDispersal)

}  // namespace gs
