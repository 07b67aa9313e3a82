/*
 * Reads numeric datarefs of any type as a float, giving 0 when the handle is null, not good, or
 * the read fails. read_number and element call each other only across the array and scalar split,
 * so the recursion stops after one step: an array goes to element's array branch, a scalar to
 * read_number's scalar branch.
 */
#include "common/dataref.h"

namespace qmw {

bool usable(XPLMDataRef ref) { return ref != nullptr && XPLMIsDataRefGood(ref) != 0; }

XPLMDataRef find_good(const char* name) {
  XPLMDataRef ref = XPLMFindDataRef(name);
  return usable(ref) ? ref : nullptr;
}

float element(XPLMDataRef ref, int index) {
  if (!usable(ref)) return 0;
  const XPLMDataTypeID types = XPLMGetDataRefTypes(ref);
  if (types & xplmType_FloatArray) {
    float value = 0;
    // Only a read of exactly one value counts, so an index past the end gives 0.
    return XPLMGetDatavf(ref, &value, index, 1) == 1 ? value : 0.0f;
  }
  if (types & xplmType_IntArray) {
    int value = 0;
    return XPLMGetDatavi(ref, &value, index, 1) == 1 ? static_cast<float>(value) : 0.0f;
  }
  return index == 0 ? read_number(ref) : 0.0f;
}

float read_number(XPLMDataRef ref) {
  if (!usable(ref)) return 0;
  const XPLMDataTypeID types = XPLMGetDataRefTypes(ref);
  if (types & xplmType_Float) return XPLMGetDataf(ref);
  if (types & xplmType_Double) return static_cast<float>(XPLMGetDatad(ref));
  if (types & xplmType_Int) return static_cast<float>(XPLMGetDatai(ref));
  if (types & (xplmType_FloatArray | xplmType_IntArray)) return element(ref, 0);
  return 0;
}

}  // namespace qmw
