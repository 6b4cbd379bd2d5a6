#include "support/engine_fixture.h"

#include "support/temp_dir.h"

namespace gs::testing {

const std::string& empty_assets() {
    static TempDir dir;
    return dir.path();
}

}  // namespace gs::testing
