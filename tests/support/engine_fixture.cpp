#include "support/engine_fixture.h"

#include "support/temp_dir.h"

namespace gs::testing {

const std::string& empty_assets() {
    static TempDir dir;
    return dir.path();
}

namespace {
// Made before main, by the test process itself: a child it forks and then kills must not be the
// one that makes it, or the folder would outlive both.
const bool made_before_main = (empty_assets(), true);
}  // namespace

}  // namespace gs::testing
