#pragma once
// Scenarios for qmw-sim: a small line-based script of timed simulator actions
// (the format is described in scenarios/README.md).
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

struct Step {
  enum class Kind {
    At,          // run until an absolute time (number)
    Run,         // run for a duration (number)
    FrameRate,   // number
    Set,         // type, name, numbers or text
    Ramp,        // type, name, numbers = {from, to, seconds}
    Good,        // name, flag
    Writable,    // name, flag
    Remove,      // name
    Orphan,      // name
    DatarefsAdded,
    AircraftSet,     // text = file name, path
    AircraftLoad,    // text = file name, path
    AircraftUnload,
    Write,       // type, name, numbers or text, offset
    Command,     // text
    Menu,        // text
    Close,       // text = window title
    PopOut,      // text, flag
    Click,       // numbers = {x, y}, button
    Move,        // numbers = {x, y}
    Wheel,       // numbers = {x, y, clicks}, button = wheel axis
    Screen,      // numbers = {width, height, scale, left, bottom}
    Screenshot,  // text = file name
    ViewScreenshot,  // text = file name: the 3D view without plugin windows
    Camera,      // numbers = {x, y, z, heading, pitch, fov}, flag = outside; none: the pilot's eye
    Sun,         // numbers = {pitch, heading}
    ReverseZ,    // flag
    UnhelpfulGl,  // flag, numbers = {seed}
    Rendering,   // numbers = {every how many frames; 0 none}
    Refuse,      // refusals
    Enable,
    Disable,
    Settle,      // numbers = {wall-clock seconds}
  };
  Kind kind = Kind::Run;
  int line = 0;
  std::string type;  // int, float, double, ints, floats, bytes
  std::string name;
  std::string text;
  std::string path;
  std::vector<double> numbers;
  int offset = 0;
  int button = 0;
  bool flag = false;
  Refusals refusals;
};

struct Scenario {
  std::string file;
  std::vector<Step> steps;
};

struct ParseResult {
  bool ok = false;
  Scenario scenario;
  std::string error;  // "FILE:LINE: message"
};

// `label` names the file in messages; relative aircraft paths are looked up beside the
// scenario file (base_dir), then in the repository (repo_dir).
ParseResult parse_scenario(const std::string& text, const std::string& label, const std::string& base_dir,
                           const std::string& repo_dir);
ParseResult read_scenario(const std::string& path, const std::string& repo_dir);

struct RunResult {
  int exit_code = 0;  // 0 done; 1 a step could not be carried out
  std::string error;
};

// Runs a parsed scenario against the loaded plugin `plugin_id` (host already reset);
// screenshots go into out_dir. Warnings go to stderr.
RunResult run_scenario(const Scenario& scenario, int plugin_id, const std::string& out_dir);

}  // namespace host
