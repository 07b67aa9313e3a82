#include "dirt/dirt_marks.h"

namespace qmw::dirt {

// Placeholder bodies: replaced by the placement.
uint32_t seed_of(std::string_view) { return 7; }
double Xorshift::next() { return 0.0; }
double gather(double, double, double, double) { return 0.0; }
double carpet_weight(double, double, double, double) { return 0.0; }
double seat_weight(double, double) { return 0.0; }
Marks place_marks(const Panes&, uint32_t) { return {}; }
Marks place_cabin_marks(const Panes&, float, float, float, uint32_t, double, double) { return {}; }
Marks place_seat_marks(const Panes&, float, float, float, uint32_t) { return {}; }
Marks place_table_marks(const Panes&, float, float, float, uint32_t) { return {}; }

}  // namespace qmw::dirt
