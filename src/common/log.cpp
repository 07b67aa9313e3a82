/*
 * Writes the plugin's messages to the simulator's log through XPLMDebugString, each line led by a
 * tag and a level word and ended by one newline. log_debug lines appear only while the file-static
 * flag is set. log_escaped turns control bytes into printable escapes.
 */
#include "common/log.h"

#include "XPLMUtilities.h"

namespace qmw {
namespace {

bool g_verbose = false;

void write(const char* level, const std::string& message) {
  std::string line = "[Quenmarrow] ";
  line += level;
  line += ' ';
  line += message;
  // Adds no second newline to a message that already ends in one. line cannot be empty here,
  // because it starts with the tag.
  if (line.back() != '\n') line += '\n';
  XPLMDebugString(line.c_str());
}

}  // namespace

std::string log_escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Byte values, not <cctype>: the result must not depend on the process locale.
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass through, since byte is unsigned; only DEL is held back above 0x1f.
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // Byte 0x1b becomes "\x1b": 0x1b >> 4 is 1, and 0x1b & 0x0f is 11, giving 'b'.
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
  return out;
}

void log_info(const std::string& message) { write("INFO", message); }
void log_warn(const std::string& message) { write("WARN", message); }
void log_debug(const std::string& message) {
  if (g_verbose) write("DEBUG", message);
}

void set_verbose(bool on) { g_verbose = on; }
bool verbose() { return g_verbose; }

}  // namespace qmw
