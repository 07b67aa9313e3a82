// The user's aircraft on the ground, one frame at a time.
#include "host/internal.h"

namespace host {

void ground_step(double /*dt*/) {}

}  // namespace host
