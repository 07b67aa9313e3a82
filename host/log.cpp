// The simulator's log: Log.txt in the simulator folder and a copy in memory.
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/state.h"

namespace host {

std::string log_text() { return state().log; }

}  // namespace host

XPLM_API void XPLMDebugString(const char* inString) {
  host::guarded_void("XPLMDebugString", [&] {
    if (!inString) {
      host::mistake("XPLMDebugString with a null text");
      return;
    }
    host::State& s = host::state();
    const std::string text(inString, strnlen(inString, 1 << 20));
    s.log += text;
    if (std::FILE* f = std::fopen((s.sim_dir + "Log.txt").c_str(), "ab")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  });
}
