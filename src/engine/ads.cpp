/*
 * Simulates ad networks in memory, without contacting any. The free functions in gs::ads forward
 * to the AdNetworks of the current engine, so they need a running one. Readiness, the outcome of
 * the next ad and the list of shown ads are separate pieces of state that do not affect each
 * other.
 */
#include "engine/ads.h"

#include "engine/engine.h"

namespace gs {
namespace engine {
namespace {
std::string key(std::string_view network, std::string_view placement) {
    return std::string(network) + "/" + std::string(placement);
}
}  // namespace

bool AdNetworks::is_ready(std::string_view network, std::string_view placement) const {
    return ready_.count(key(network, placement)) > 0;
}
// Repeating a call changes nothing, since the keys form a set.
void AdNetworks::set_ready(std::string_view network, std::string_view placement, bool ready) {
    if (ready) ready_.insert(key(network, placement));
    else ready_.erase(key(network, placement));
}
// Returns the preset outcome at once, which stays in force for later ads until it is set again.
// Readiness is neither checked nor used up here.
ads::Outcome AdNetworks::show(std::string_view network, std::string_view placement) {
    shown_.push_back(key(network, placement));
    return outcome_;
}

}  // namespace engine

namespace ads {
namespace {
engine::AdNetworks& networks() { return engine::Engine::current().ads(); }
}  // namespace
bool is_ready(std::string_view network, std::string_view placement) { return networks().is_ready(network, placement); }
void set_ready(std::string_view network, std::string_view placement, bool ready) {
    networks().set_ready(network, placement, ready);
}
Outcome next_outcome() { return networks().next_outcome(); }
void set_next_outcome(Outcome o) { networks().set_next_outcome(o); }
Outcome show(std::string_view network, std::string_view placement) { return networks().show(network, placement); }
const std::vector<std::string>& shown() { return networks().shown(); }
}  // namespace ads

}  // namespace gs
