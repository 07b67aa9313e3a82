#pragma once
// The plugin's only diagnostic channel: lines in the simulator's Log.txt.
#include <string>
#include <string_view>

namespace qmw {

void log_info(const std::string& message);
void log_warn(const std::string& message);
// Written only while verbose() is true, which nothing in the plugin switches on.
void log_debug(const std::string& message);

// Text from outside the plugin (dataref values, file and object names, file contents, exception
// texts) as it may be quoted in a message: bytes below 0x20 and 0x7F become "\n", "\r", "\t"
// or "\xHH" (two lower-case hex digits), so such text can neither split a line of the
// simulator's shared log nor forge one. All other bytes pass unchanged: UTF-8 names stay
// readable, and backslashes are not doubled, so Windows-style paths read as they are (at the
// price that a backslash and an "n" from outside read like an escaped newline). The writers
// above pass the plugin's own messages on unchanged; callers escape what they quote.
std::string log_escaped(std::string_view text);

void set_verbose(bool on);
bool verbose();

}  // namespace qmw
