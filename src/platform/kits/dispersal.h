#pragma once
// The pixel-dispersal kit: breaks its target objects into particles or gathers them back.
#include <vector>

#include "../reflect.h"

namespace gs {

class PixelDispersal : public Component {
public:
    std::vector<Ref<GameObject>> targets;
    int mode = 0;  // fading mode, 0 none .. 12
    static void reflect(TypeBuilder<PixelDispersal>& t);
};

}  // namespace gs
