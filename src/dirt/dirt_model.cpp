#include "dirt/dirt_model.h"

namespace qmw::dirt {

// Placeholder bodies: replaced by the live bug model and the fades.
void LiveBugs::set_base(double) {}
void LiveBugs::step(const Conditions&, float) {}
double LiveBugs::fresh_factor() const { return 1.0; }
double LiveBugs::index() const { return 0.0; }
void LiveBugs::reset() { *this = LiveBugs{}; }
std::size_t shown_count(double, std::size_t) { return 0; }
void MarkFades::set_total(std::size_t) {}
void MarkFades::update(std::size_t, float) {}
float MarkFades::alpha(std::size_t, float) const { return 0.0f; }
bool MarkFades::fading(float) const { return false; }
void MarkFades::resize_keeping(std::size_t) {}

}  // namespace qmw::dirt
