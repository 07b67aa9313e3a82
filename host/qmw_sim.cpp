// qmw-sim: runs one plugin file against a scenario in the stand-in simulator.
//   qmw-sim --plugin FILE --scenario FILE --out DIR [--frame-rate HZ]
// The simulator folder is DIR/sim/ (made fresh), screenshots go into DIR/.
// Exit codes: 0 done; 1 the plugin or a step failed; 2 bad arguments or scenario;
// 3 the run finished but the host saw mistakes.
// QMW_SIM_LOCALE=NAME in the environment runs the whole process in that locale ("" takes
// LC_ALL/LANG), as a simulator whose other plugins switched it would.
// QMW_UNHELPFUL_ONLY=KIND hands every draw callback and window draw function the plain GL
// state with just that kind of unhelpful state in it, whatever the scenario's unhelpful_gl
// lines say; qmw-sim --unhelpful-kinds lists the kinds.
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "host/display.h"
#include "host/host.h"
#include "host/scenario.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "qmw-sim: %s\nusage: qmw-sim --plugin FILE --scenario FILE --out DIR [--frame-rate HZ]\n", why);
  return 2;
}

std::string fixed2(double v) {
  char buffer[32];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

int run(int argc, char** argv) {
  std::string plugin, scenario_path, out;
  double hz = 20;
  if (argc == 2 && std::string(argv[1]) == "--unhelpful-kinds") {
    for (const std::string& kind : host::unhelpful_kinds()) std::printf("%s\n", kind.c_str());
    return 0;
  }
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (k + 1 >= argc) return usage(("missing value after " + arg).c_str());
    const std::string value = argv[++k];
    if (arg == "--plugin") {
      plugin = value;
    } else if (arg == "--scenario") {
      scenario_path = value;
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--frame-rate") {
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), hz);
      if (ec != std::errc() || ptr != value.data() + value.size() || !(hz >= 1 && hz <= 1000))
        return usage("--frame-rate takes a number from 1 to 1000");
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (plugin.empty() || scenario_path.empty() || out.empty()) return usage("--plugin, --scenario and --out are needed");

#ifdef QMW_SOURCE_DIR
  const std::string repo = QMW_SOURCE_DIR;
#else
  const std::string repo;
#endif
  // The whole scenario is read first: a bad line stops the run before anything happens.
  const host::ParseResult parsed = host::read_scenario(scenario_path, repo);
  if (!parsed.ok) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out_dir = fs::absolute(out, ec);
  const fs::path sim = out_dir / "sim";
  fs::remove_all(sim, ec);
  fs::create_directories(sim, ec);
  if (ec) {
    std::fprintf(stderr, "qmw-sim: cannot make %s: %s\n", sim.c_str(), ec.message().c_str());
    return 1;
  }

  host::reset(sim.string());
  host::set_frame_rate(hz);
  if (const char* only = std::getenv("QMW_UNHELPFUL_ONLY"); only && *only) {
    if (!host::set_unhelpful_only(only)) {
      std::fprintf(stderr, "qmw-sim: QMW_UNHELPFUL_ONLY: no kind \"%s\" (qmw-sim --unhelpful-kinds lists them)\n", only);
      return 2;
    }
  }
  const int id = host::load_plugin(fs::absolute(plugin, ec).string());
  if (id < 0) {
    std::fprintf(stderr, "qmw-sim: %s\n", host::last_error().c_str());
    return 1;
  }
  const host::RunResult result = host::run_scenario(parsed.scenario, id, out_dir.string());
  if (result.exit_code != 0) std::fprintf(stderr, "%s\n", result.error.c_str());
  host::unload_plugin(id);

  const auto mistakes = host::mistakes();
  std::printf("qmw-sim: ran %s s of simulated time, %d flight-loop calls\n", fixed2(host::sim_time()).c_str(),
              host::flight_loop_calls());
  std::printf("qmw-sim: simulator folder %s, log %sLog.txt\n", host::sim_dir().c_str(), host::sim_dir().c_str());
  if (result.exit_code != 0) return result.exit_code;
  if (!mistakes.empty()) {
    std::fprintf(stderr, "qmw-sim: %zu mistake(s) seen by the host:\n", mistakes.size());
    for (const auto& m : mistakes) std::fprintf(stderr, "  %s\n", m.c_str());
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* locale = std::getenv("QMW_SIM_LOCALE")) std::setlocale(LC_ALL, locale);
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmw-sim: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "qmw-sim: unexpected failure\n");
  }
  return 1;
}
