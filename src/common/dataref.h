#pragma once
// Reading the simulator's numbers: every layer that reads a dataref goes through these.
#include "XPLMDataAccess.h"

namespace qmw {

// A handle that exists and that the simulator calls good.
bool usable(XPLMDataRef ref);
// A handle for the name, or null when the simulator has no good dataref of that name.
XPLMDataRef find_good(const char* name);
// Any numeric dataref as a float (first element of an array); 0 when missing or not good.
float read_number(XPLMDataRef ref);
// One element of a float or int array as a float; element 0 of a scalar is its value; 0
// when missing, not good or out of range.
float element(XPLMDataRef ref, int index);

}  // namespace qmw
