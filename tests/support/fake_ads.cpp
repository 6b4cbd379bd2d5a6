#include "support/fake_ads.h"

namespace gs::testing {
GS_REGISTER(FakeAds)
}  // namespace gs::testing
