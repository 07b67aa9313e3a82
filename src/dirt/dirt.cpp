#include "dirt/dirt.h"

namespace qmw {

// Placeholder bodies: replaced by the effect's lifecycle and per-step update.
Dirt::Dirt() = default;
Dirt::~Dirt() {
  if (worker.joinable()) worker.join();
}
void Dirt::enable(const std::string&, const std::string&) {}
void Dirt::disable() {}
void Dirt::activate(const std::string&, const std::string&) {}
void Dirt::deactivate() {}
void Dirt::set_effect_on(bool on) { settings.windshield_dirt = on; }
void Dirt::set_stains(float, float, float, float) {}
void Dirt::set_cockpit_controls(const std::string&) {}
void Dirt::set_airframe_uuid(const std::string&) {}
void Dirt::tick(float, float, const dirt::Conditions&, float, float, bool) {}
void Dirt::wait_for_assets() {}
void Dirt::install(dirt::InteriorCut) {}
void Dirt::fail(const std::string&) {}
void Dirt::stop_worker() {}
void Dirt::place_marks() {}
void Dirt::place_cockpit() {}
void Dirt::build_arrays(dirt::Layer&, bool) {}

}  // namespace qmw
