// Windows and draw callbacks of the stand-in simulator.
#include "host/display.h"

#include "host/internal.h"

namespace host {

int display_registrations_of(int) { return 0; }
void display_frame() {}
void display_reset() {}

}  // namespace host
