/*
 * Holds the simulator dataref handles the plugin reads: a standard set found at once and optional
 * CL650 handles found later as the aircraft registers them. Methods turn them into one Sample per
 * read and perform the few writes back, each reporting whether its dataref existed.
 */
#pragma once
// The plugin's one road to the simulator's numbers, and its few writes back.
#include <optional>

#include "XPLMDataAccess.h"
#include "common/dataref.h"
#include "common/sample.h"

namespace qmw {

// Plain handles only: reset assigns a default-built Inputs, and every method but resolve,
// resolve_missing and reset leaves the handles untouched.
struct Inputs {
  // Simulator datarefs, in their lookup order.
  XPLMDataRef running_time = nullptr;
  XPLMDataRef onground_any = nullptr;
  XPLMDataRef ias = nullptr;
  XPLMDataRef vh_ind_fpm = nullptr;
  XPLMDataRef theta = nullptr;
  XPLMDataRef phi = nullptr;
  XPLMDataRef g_nrml = nullptr;
  XPLMDataRef m_total = nullptr;
  XPLMDataRef m_fixed = nullptr;
  XPLMDataRef m_fuel_total = nullptr;
  XPLMDataRef parking_brake = nullptr;
  XPLMDataRef n2 = nullptr;
  XPLMDataRef door_open_ratio = nullptr;
  XPLMDataRef y_agl = nullptr;
  XPLMDataRef precipitation = nullptr;
  XPLMDataRef surface_type = nullptr;
  XPLMDataRef oat = nullptr;
  XPLMDataRef wipers = nullptr;
  XPLMDataRef on_dusty = nullptr;
  XPLMDataRef sun_pitch = nullptr;
  XPLMDataRef wind = nullptr;
  XPLMDataRef local_date_days = nullptr;
  XPLMDataRef latitude = nullptr;
  XPLMDataRef longitude = nullptr;
  XPLMDataRef elevation = nullptr;
  XPLMDataRef groundspeed = nullptr;
  XPLMDataRef psi = nullptr;
  XPLMDataRef machno = nullptr;
  XPLMDataRef flap1_deg = nullptr;
  XPLMDataRef gear_deploy = nullptr;
  XPLMDataRef speedbrake = nullptr;
  XPLMDataRef n1 = nullptr;
  XPLMDataRef local_y = nullptr;
  XPLMDataRef local_vx = nullptr;
  XPLMDataRef local_vy = nullptr;
  XPLMDataRef local_vz = nullptr;
  XPLMDataRef rate_p = nullptr;
  XPLMDataRef rate_q = nullptr;
  XPLMDataRef rate_r = nullptr;
  XPLMDataRef has_crashed = nullptr;
  XPLMDataRef override_planepath = nullptr;
  XPLMDataRef warn_overgforce = nullptr;
  XPLMDataRef quaternion = nullptr;
  XPLMDataRef gear_type = nullptr;
  XPLMDataRef gear_on_ground = nullptr;
  XPLMDataRef itt = nullptr;
  // Optional CL650 datarefs, registered by the aircraft some time after it loaded.
  XPLMDataRef apu_rpm = nullptr;
  XPLMDataRef hlis = nullptr;
  XPLMDataRef door_main = nullptr;
  XPLMDataRef door_cabin = nullptr;
  XPLMDataRef door_cargo = nullptr;
  XPLMDataRef oil_tank = nullptr;
  XPLMDataRef o2_press = nullptr;
  XPLMDataRef o2_mass = nullptr;
  XPLMDataRef o2_gauge = nullptr;
  // True only when all three CL650 door handles were found in the same lookup.
  bool doors_found = false;

  void resolve();
  void resolve_missing();
  bool all_optional_found() const;
  // Needs all four service handles, while read calls the service known with only the oil tank and
  // oxygen pressure.
  bool service_found() const;
  // The sample's door values come from the CL650's three doors, not the simulator's ratio.
  bool aircraft_doors() const;
  void reset();
  // Meaningful only after resolve; before it every handle is null.
  Sample read() const;

  // The setters return false and write nothing when their dataref is missing; the getters return
  // nullopt then.
  bool set_planepath_override(bool on) const;
  std::optional<bool> planepath_override() const;
  std::optional<bool> overg_warning() const;
  bool set_overg_warning(bool on) const;
  // Both also zero the existing velocities and body rates after moving the aircraft.
  bool move_vertically(float dy_m) const;
  bool level(float pitch_deg, float roll_deg) const;
};

}  // namespace qmw
