// The device services of this kind of device, one line each. A service is its folder under
// src/device/ and its line here; another kind of device (the browser) registers its own
// implementation of a service in its place. The last registered stops first.
#include "device/ads/ads.h"
#include "device/analytics/analytics.h"
#include "device/android/android_sim.h"
#include "device/app/app_services.h"
#include "device/audio/mixer.h"
#include "device/clock/wall_clock.h"
#ifdef __EMSCRIPTEN__
#include "device/web/fetch_web.h"
#else
#include "device/web/curl_web.h"
#endif
#include "engine/engine.h"

namespace gs::engine {

void add_devices(ServiceList& d, const EngineOptions& o, const ProjectSettings& project) {
    d.make<AppServices>(AppServices::Settings{project, o.data_dir, o.config_url_override, o.editor});
    d.make<WallClock>();
    d.make<AdNetworks>(o.ads, o.seed);
    d.make<Analytics>(o.data_dir);
    d.make<AndroidSim>(o.installed_packages);
    d.make<AudioMixer>(o.assets_dir);
#ifdef __EMSCRIPTEN__
    // The browser names itself to servers (a page cannot set User-Agent).
    d.add<WebService>(std::make_unique<FetchWebService>());
#else
    d.add<WebService>(
        std::make_unique<CurlWebService>(project.identifier.empty() ? "" : project.identifier + "/" + project.version));
#endif
}

}  // namespace gs::engine
