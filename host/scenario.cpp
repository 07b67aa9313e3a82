// Reading and running qmw-sim scenarios.
#include "host/scenario.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "host/display.h"
#include "host/host.h"
#include "host/state.h"

namespace host {
namespace {

// Largest scenario file read_scenario accepts: 4 << 20 is 4,194,304 bytes. A larger file is
// refused before any of it is read.
constexpr std::uintmax_t kMaxScenarioBytes = 4u << 20;
// Longest time that at, run, wait, +N and a ramp's length accept: 7 * 24 * 3600 = 604,800 seconds,
// one week.
constexpr double kMaxSeconds = 7 * 24 * 3600.0;
// Upper limit of N in "rendering every N".
constexpr int kMaxRenderEvery = 100000;

using Kind = Step::Kind;

// One word of a line. quoted lets rest() keep a single quoted word as written, and lets write
// refuse to read a quoted "@2" as an offset.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into words; "..." keeps spaces and knows \" \\ \n \t \0 and \xHH.
// A # outside quotes starts a comment.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  // k walks the line. Each pass skips one blank, stops at a #, or reads one whole word. Example:
  // `close "a\tb" x` gives close, then a quoted word holding a, a tab and b, then x.
  std::size_t k = 0;
  const std::size_t n = line.size();
  while (k < n) {
    const char c = line[k];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++k;
      continue;
    }
    if (c == '#') break;
    Token t;
    // The closing quote ends the word even with no blank after it, so `"a"b` gives two words, a
    // (quoted) and b. `""` gives an empty quoted word.
    if (c == '"') {
      t.quoted = true;
      ++k;
      bool closed = false;
      while (k < n) {
        char d = line[k++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // A backslash as the last character leaves closed false, so the word is reported as
          // unterminated rather than as a bad escape.
          if (k >= n) break;
          const char e = line[k++];
          switch (e) {
            case 'n': d = '\n'; break;
            case 't': d = '\t'; break;
            case '0': d = '\0'; break;
            case '\\': d = '\\'; break;
            case '"': d = '"'; break;
            case 'x': {
              unsigned value = 0;
              // Exactly two hex digits must be consumed. "\x4" at the end of the line or "\x4g"
              // fails. The escapes \0 and \x00 put NUL bytes into the word, although parse_line
              // rejects a raw NUL in the line.
              if (k + 2 > n || std::from_chars(line.data() + k, line.data() + k + 2, value, 16).ptr !=
                                   line.data() + k + 2) {
                error = "bad \\x escape (two hex digits expected)";
                return false;
              }
              k += 2;
              d = static_cast<char>(value);
              break;
            }
            default:
              error = std::string("unknown escape \\") + e;
              return false;
          }
        }
        t.text += d;
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
    } else {
      while (k < n && line[k] != ' ' && line[k] != '\t' && line[k] != '\r' && line[k] != '#') t.text += line[k++];
    }
    out.push_back(std::move(t));
  }
  return true;
}

// from_chars does not take a leading '+', so it is skipped here first. The whole text must be
// consumed and must not be empty. "1e3" gives 1000. "inf" and "nan" parse but fail the finiteness
// test, and "0x10" fails because parsing stops at the x.
bool number(const std::string& text, double& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && begin != end && std::isfinite(out);
}

// The same rules as number(), for int. A value outside int's range makes from_chars report an
// error, and "3.0" fails because the '.' is left unconsumed.
bool integer(const std::string& text, int& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && begin != end;
}

// The types set and write accept. ramp checks its narrower scalar set itself.
bool is_type(const std::string& t) {
  return t == "int" || t == "float" || t == "double" || t == "ints" || t == "floats" || t == "bytes";
}

// The rest of the line from word `from`: one quoted word as it stands, or the words
// joined by single blanks.
std::string rest(const std::vector<Token>& words, std::size_t from) {
  // Example: `close "My  Window"` keeps both blanks, while `close My  Window` gives "My Window".
  // With several words, any quoted ones join in without their quotes.
  if (from + 1 == words.size() && words[from].quoted) return words[from].text;
  std::string text;
  for (std::size_t k = from; k < words.size(); ++k) text += (k > from ? " " : "") + words[k].text;
  return text;
}

// Turns scenario text into Steps one line at a time and stops at the first error. time_ is the
// total scenario time reached so far, used only to stop `at` from going back. base_ and repo_ feed
// resolve() for aircraft paths.
class Parser {
 public:
  Parser(std::string label, std::string base_dir, std::string repo_dir)
      : label_(std::move(label)), base_(std::move(base_dir)), repo_(std::move(repo_dir)) {}

  // Splits only on '\n'. A '\r' from CRLF line endings reaches tokenize, which treats it as a
  // blank. Empty text, or a trailing newline, yields one last empty line that adds no step.
  // line_no counts from 1.
  ParseResult parse(const std::string& text) {
    ParseResult result;
    result.scenario.file = label_;
    std::size_t start = 0;
    int line_no = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      ++line_no;
      const std::string line = text.substr(start, end - start);
      std::string error;
      if (!parse_line(line, line_no, result.scenario.steps, error)) {
        result.error = label_ + ":" + std::to_string(line_no) + ": " + error;
        return result;
      }
      if (end == text.size()) break;
      start = end + 1;
    }
    result.ok = true;
    return result;
  }

 private:
  bool parse_line(const std::string& line, int line_no, std::vector<Step>& steps, std::string& error) {
    // Only raw NUL bytes are refused here. A quoted \0 escape can still put one into a step's
    // text.
    if (line.find('\0') != std::string::npos) {
      error = "NUL byte in the line";
      return false;
    }
    std::vector<Token> w;
    if (!tokenize(line, w, error)) return false;
    if (w.empty()) return true;
    Step s;
    s.line = line_no;
    const std::string& verb = w[0].text;
    const std::size_t argc = w.size() - 1;
    // argc excludes the verb, and lo and hi are inclusive. On failure the message shows the verb's
    // usage.
    auto need = [&](std::size_t lo, std::size_t hi, const char* usage) {
      if (argc < lo || argc > hi) {
        error = std::string("usage: ") + usage;
        return false;
      }
      return true;
    };
    auto num = [&](std::size_t index, double& out) {
      if (!number(w[index].text, out)) {
        error = "not a number: \"" + w[index].text + "\"";
        return false;
      }
      return true;
    };
    auto seconds = [&](std::size_t index, double& out) {
      if (!num(index, out)) return false;
      if (out < 0 || out > kMaxSeconds) {
        error = "time out of range: " + w[index].text;
        return false;
      }
      return true;
    };
    auto on_off = [&](std::size_t index, bool& out) {
      if (w[index].text == "on") {
        out = true;
      } else if (w[index].text == "off") {
        out = false;
      } else {
        error = "on or off expected, not \"" + w[index].text + "\"";
        return false;
      }
      return true;
    };

    // Shorthand: a lone verb such as "+2.5" is a Run of 2.5 seconds. "+" alone is too short for
    // this branch, and "+5 x" has an argument, so both end as an unknown command.
    if (verb.size() > 1 && verb[0] == '+' && argc == 0) {
      double d = 0;
      if (!number(verb.substr(1), d) || d < 0 || d > kMaxSeconds) {
        error = "bad relative time \"" + verb + "\"";
        return false;
      }
      s.kind = Kind::Run;
      s.numbers = {d};
      time_ += d;
    } else if (verb == "at") {
      double t = 0;
      if (!need(1, 1, "at SECONDS") || !seconds(1, t)) return false;
      // The 1e-9 slack lets rounding pass. Three "run 0.1" lines leave time_ at
      // 0.30000000000000004, and "at 0.3" is still accepted.
      if (t + 1e-9 < time_) {
        error = "time " + w[1].text + " lies before the time already reached";
        return false;
      }
      s.kind = Kind::At;
      s.numbers = {t};
      time_ = t;
    } else if (verb == "run" || verb == "wait") {
      double d = 0;
      if (!need(1, 1, "run SECONDS") || !seconds(1, d)) return false;
      s.kind = Kind::Run;
      s.numbers = {d};
      time_ += d;
    } else if (verb == "frame_rate") {
      double hz = 0;
      if (!need(1, 1, "frame_rate HZ") || !num(1, hz)) return false;
      // Frame rates from 1 to 1000 Hz only.
      if (hz < 1 || hz > 1000) {
        error = "frame rate out of range (1..1000)";
        return false;
      }
      s.kind = Kind::FrameRate;
      s.numbers = {hz};
    } else if (verb == "set" || verb == "write") {
      if (argc < 3 || !is_type(w[1].text)) {
        error = "usage: " + verb + " int|float|double|ints|floats|bytes NAME VALUE...";
        return false;
      }
      s.kind = verb == "set" ? Kind::Set : Kind::Write;
      s.type = w[1].text;
      s.name = w[2].text;
      std::size_t first = 3;
      // Only write to an array type takes an offset: `write floats NAME @2 1 2` starts at index 2.
      // The offset word must be unquoted and longer than "@". For set, "@2" is read as a value and
      // fails as not a number.
      if (s.kind == Kind::Write && (s.type == "ints" || s.type == "floats" || s.type == "bytes") &&
          w.size() > 3 && !w[3].quoted && w[3].text.size() > 1 && w[3].text[0] == '@') {
        if (!integer(w[3].text.substr(1), s.offset) || s.offset < 0) {
          error = "bad offset \"" + w[3].text + "\"";
          return false;
        }
        first = 4;
      }
      if (s.type == "bytes") {
        // Exactly one text must follow the name (and any offset).
        if (w.size() != first + 1) {
          error = "bytes take one text (quote it when it holds blanks)";
          return false;
        }
        s.text = w[first].text;
      } else {
        const bool array = s.type == "ints" || s.type == "floats";
        if (!array && w.size() != first + 1) {
          error = "one value expected";
          return false;
        }
        if (array && w.size() < first + 1) {
          error = "values expected";
          return false;
        }
        for (std::size_t k = first; k < w.size(); ++k) {
          double v = 0;
          if (!num(k, v)) return false;
          // int and ints values must be whole and within ±2147483647, so "2.5" and "3e9" fail
          // while "1e3" passes as 1000. The Runner's int conversions therefore never see a
          // fraction.
          if ((s.type == "int" || s.type == "ints") && (v != std::floor(v) || std::fabs(v) > 2147483647.0)) {
            error = "not an integer: \"" + w[k].text + "\"";
            return false;
          }
          s.numbers.push_back(v);
        }
      }
    } else if (verb == "ramp") {
      if (argc != 5 || (w[1].text != "int" && w[1].text != "float" && w[1].text != "double")) {
        error = "usage: ramp int|float|double NAME FROM TO SECONDS";
        return false;
      }
      s.kind = Kind::Ramp;
      s.type = w[1].text;
      s.name = w[2].text;
      double from = 0, to = 0, d = 0;
      // A length of 0 is accepted: the Runner's first apply_ramps then finds the fraction already
      // 1, writes TO and drops the ramp.
      if (!num(3, from) || !num(4, to) || !seconds(5, d)) return false;
      s.numbers = {from, to, d};
    } else if (verb == "good" || verb == "bad") {
      if (!need(1, 1, "good|bad NAME")) return false;
      // good and bad share Kind::Good, and flag tells them apart. writable and readonly below work
      // the same way.
      s.kind = Kind::Good;
      s.name = w[1].text;
      s.flag = verb == "good";
    } else if (verb == "writable" || verb == "readonly") {
      if (!need(1, 1, "writable|readonly NAME")) return false;
      s.kind = Kind::Writable;
      s.name = w[1].text;
      s.flag = verb == "writable";
    } else if (verb == "remove") {
      if (!need(1, 1, "remove NAME")) return false;
      s.kind = Kind::Remove;
      s.name = w[1].text;
    } else if (verb == "orphan") {
      if (!need(1, 1, "orphan NAME")) return false;
      s.kind = Kind::Orphan;
      s.name = w[1].text;
    } else if (verb == "datarefs_added") {
      if (!need(0, 0, "datarefs_added")) return false;
      s.kind = Kind::DatarefsAdded;
    } else if (verb == "aircraft") {
      if (argc == 1 && w[1].text == "unload") {
        s.kind = Kind::AircraftUnload;
      } else if (argc == 2 && (w[1].text == "load" || w[1].text == "set")) {
        s.kind = w[1].text == "load" ? Kind::AircraftLoad : Kind::AircraftSet;
        // path holds the resolved file, and text holds only its name: "dir/plane.acf" gives
        // "plane.acf". A path ending in a separator has no file name and is refused.
        s.path = resolve(w[2].text);
        s.text = std::filesystem::path(s.path).filename().string();
        if (s.text.empty()) {
          error = "the aircraft path names no file";
          return false;
        }
        // The simulator loads only aircraft that exist; a scenario that names a missing one
        // would run without the aircraft it was written for.
        std::error_code ec;
        // Checked at parse time, so a missing aircraft fails the scenario before any step runs. A
        // filesystem error counts as missing.
        if (!std::filesystem::is_regular_file(s.path, ec)) {
          error = "no aircraft file \"" + w[2].text + "\" (looked for " + s.path + ")";
          return false;
        }
      } else {
        error = "usage: aircraft load PATH | aircraft set PATH | aircraft unload";
        return false;
      }
    } else if (verb == "command") {
      if (!need(1, 1, "command NAME")) return false;
      s.kind = Kind::Command;
      s.text = w[1].text;
    } else if (verb == "menu" || verb == "close") {
      // menu and close take the rest of the line through rest(), so a title or menu path may hold
      // blanks.
      if (argc < 1) {
        error = "usage: " + verb + (verb == "menu" ? " PATH/OF/ITEM" : " WINDOW TITLE");
        return false;
      }
      s.kind = verb == "menu" ? Kind::Menu : Kind::Close;
      s.text = rest(w, 1);
    } else if (verb == "popout") {
      if (argc < 2) {
        error = "usage: popout on|off WINDOW TITLE";
        return false;
      }
      if (!on_off(1, s.flag)) return false;
      s.kind = Kind::PopOut;
      s.text = rest(w, 2);
    } else if (verb == "click" || verb == "move") {
      // click takes an optional button and move does not, so argc can be 3 only for click below.
      // Button 1 is right and 0 is left.
      if (!need(2, verb == "click" ? 3 : 2, verb == "click" ? "click X Y [left|right]" : "move X Y")) return false;
      s.kind = verb == "click" ? Kind::Click : Kind::Move;
      int x = 0, y = 0;
      if (!integer(w[1].text, x) || !integer(w[2].text, y)) {
        error = "whole boxel coordinates expected";
        return false;
      }
      s.numbers = {static_cast<double>(x), static_cast<double>(y)};
      if (argc == 3) {
        if (w[3].text != "left" && w[3].text != "right") {
          error = "left or right expected";
          return false;
        }
        s.button = w[3].text == "right" ? 1 : 0;
      }
    } else if (verb == "wheel") {
      if (!need(3, 4, "wheel X Y CLICKS [vertical|horizontal]")) return false;
      int x = 0, y = 0, clicks = 0;
      if (!integer(w[1].text, x) || !integer(w[2].text, y) || !integer(w[3].text, clicks)) {
        error = "whole numbers expected";
        return false;
      }
      s.kind = Kind::Wheel;
      s.numbers = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(clicks)};
      if (argc == 4) {
        if (w[4].text != "vertical" && w[4].text != "horizontal") {
          error = "vertical or horizontal expected";
          return false;
        }
        // The wheel axis goes in button: 1 for horizontal, 0 for vertical.
        s.button = w[4].text == "horizontal" ? 1 : 0;
      }
    } else if (verb == "screen") {
      if (!need(5, 5, "screen WIDTH_PX HEIGHT_PX PIXELS_PER_BOXEL LEFT BOTTOM")) return false;
      s.kind = Kind::Screen;
      for (std::size_t k = 1; k <= 5; ++k) {
        double v = 0;
        if (!num(k, v)) return false;
        s.numbers.push_back(v);
      }
      // Width and height must be 16 to 8192 pixels and the scale 0.25 to 8. LEFT and BOTTOM are
      // not range-checked. The Runner truncates every value except the scale to int, so 1024.7
      // becomes 1024.
      if (s.numbers[0] < 16 || s.numbers[0] > 8192 || s.numbers[1] < 16 || s.numbers[1] > 8192 ||
          s.numbers[2] < 0.25 || s.numbers[2] > 8) {
        error = "screen size or scale out of range";
        return false;
      }
    } else if (verb == "camera") {
      s.kind = Kind::Camera;
      // "camera pilot" leaves numbers empty, and the Runner turns that into a default Camera. One
      // argument other than "pilot" falls to the usage error.
      if (argc == 1 && w[1].text == "pilot") {
        // the pilot's eye: no numbers
      } else {
        if (argc < 6 || argc > 7) {
          error = "usage: camera X Y Z HEADING PITCH FOV [inside|outside] | camera pilot";
          return false;
        }
        for (std::size_t k = 1; k <= 6; ++k) {
          double v = 0;
          if (!num(k, v)) return false;
          s.numbers.push_back(v);
        }
        // The same 1..170 degree range that publish_3d_view clamps the field of view to.
        if (s.numbers[5] < 1 || s.numbers[5] > 170) {
          error = "field of view out of range (1..170)";
          return false;
        }
        if (argc == 7) {
          if (w[7].text != "inside" && w[7].text != "outside") {
            error = "inside or outside expected";
            return false;
          }
          s.flag = w[7].text == "outside";
        }
      }
    } else if (verb == "sun") {
      if (!need(2, 2, "sun PITCH HEADING")) return false;
      s.kind = Kind::Sun;
      double pitch = 0, heading = 0;
      if (!num(1, pitch) || !num(2, heading)) return false;
      s.numbers = {pitch, heading};
    } else if (verb == "reverse_z") {
      if (!need(1, 1, "reverse_z on|off") || !on_off(1, s.flag)) return false;
      s.kind = Kind::ReverseZ;
    } else if (verb == "unhelpful_gl") {
      if (!need(1, 2, "unhelpful_gl on [SEED] | unhelpful_gl off") || !on_off(1, s.flag)) return false;
      s.kind = Kind::UnhelpfulGl;
      int seed = 1;
      // The seed defaults to 1 and may follow only "on", so "unhelpful_gl off 3" is refused. The
      // seed is stored even for "off".
      if (argc == 2 && (!s.flag || !integer(w[2].text, seed) || seed < 0)) {
        error = "a seed (a whole number from 0) follows only \"on\"";
        return false;
      }
      s.numbers = {static_cast<double>(seed)};
    } else if (verb == "screenshot" || verb == "view_screenshot") {
      if (!need(1, 1, (verb + " NAME.png").c_str())) return false;
      const std::string& file = w[1].text;
      // Needs a bare name of at least five characters ending in ".png", with no separator and no
      // leading '.'. "a.png" passes, while "../a.png" and ".x.png" do not, so screenshots land
      // directly in the output directory.
      if (file.size() < 5 || file.substr(file.size() - 4) != ".png" || file.find('/') != std::string::npos ||
          file.find('\\') != std::string::npos || file[0] == '.') {
        error = "a plain file name ending in .png expected";
        return false;
      }
      s.kind = verb == "screenshot" ? Kind::Screenshot : Kind::ViewScreenshot;
      s.text = file;
    } else if (verb == "rendering") {
      s.kind = Kind::Rendering;
      // numbers ends up as N for "every N", 1 for "on" and 0 for "off". The Runner passes it to
      // set_rendering_every unchanged.
      if (argc == 2 && w[1].text == "every") {
        int every = 0;
        if (!integer(w[2].text, every) || every < 1 || every > kMaxRenderEvery) {
          error = "rendering every takes a whole number of frames from 1 to " + std::to_string(kMaxRenderEvery);
          return false;
        }
        s.numbers = {static_cast<double>(every)};
      } else {
        if (!need(1, 1, "rendering on|off | rendering every FRAMES") || !on_off(1, s.flag)) return false;
        s.numbers = {s.flag ? 1.0 : 0.0};
      }
    } else if (verb == "refuse") {
      if (!need(1, 4, "refuse none | refuse flight_loops|editors|plugins_menu|draw_callbacks...")) return false;
      s.kind = Kind::Refuse;
      // Up to four names, in any order. A repeated name just sets its flag again. "none" must
      // stand alone: "refuse none editors" fails on "none" as an unknown name.
      if (!(argc == 1 && w[1].text == "none")) {
        for (std::size_t k = 1; k <= argc; ++k) {
          const std::string& what = w[k].text;
          bool* refused = what == "flight_loops"     ? &s.refusals.flight_loops
                          : what == "editors"        ? &s.refusals.editors
                          : what == "plugins_menu"   ? &s.refusals.plugins_menu
                          : what == "draw_callbacks" ? &s.refusals.draw_callbacks
                                                     : nullptr;
          if (!refused) {
            error = "flight_loops, editors, plugins_menu or draw_callbacks expected, not \"" + what + "\"";
            return false;
          }
          *refused = true;
        }
      }
    } else if (verb == "settle") {
      double d = 0;
      if (!need(1, 1, "settle SECONDS") || !num(1, d)) return false;
      if (!(d >= 0 && d <= 10)) {
        error = "settle takes 0 to 10 seconds";
        return false;
      }
      s.kind = Kind::Settle;
      s.numbers = {d};
    } else if (verb == "enable" || verb == "disable") {
      // enable and disable take no arguments.
      if (!need(0, 0, verb.c_str())) return false;
      s.kind = verb == "enable" ? Kind::Enable : Kind::Disable;
    } else {
      error = "unknown command \"" + verb + "\"";
      return false;
    }
    // Reached only through a branch that succeeded, so each non-empty line adds exactly one step.
    steps.push_back(std::move(s));
    return true;
  }

  // Beside the scenario first, then in the repository; absolute paths as they stand.
  std::string resolve(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Example: with base /s and path planes/a.acf, this returns /s/planes/a.acf if it exists, or
    // else repo/planes/a.acf if that exists. Otherwise it returns the path beside the scenario, so
    // the error message names that. Filesystem errors count as "does not exist".
    if (fs::path(path).is_absolute()) return fs::path(path).lexically_normal().string();
    const fs::path beside = fs::absolute(fs::path(base_) / path, ec).lexically_normal();
    if (fs::exists(beside, ec) || repo_.empty()) return beside.string();
    const fs::path in_repo = fs::absolute(fs::path(repo_) / path, ec).lexically_normal();
    return fs::exists(in_repo, ec) ? in_repo.string() : beside.string();
  }

  // label_ prefixes error messages. time_ is the running scenario time used by `at`.
  std::string label_, base_, repo_;
  double time_ = 0;
};

// Fixed notation with two decimals, so 3.5 becomes "3.50". It gives "?" if the text does not fit
// in the buffer.
std::string seconds_text(double t) {
  char buffer[32];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, t, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

// A dataref moving linearly from `from` at simulated time `start` to `to` over `seconds`.
struct Ramp {
  std::string type;
  double from = 0, to = 0, start = 0, seconds = 0;
};

// Any type other than int and float is written as a double. An int is rounded to the nearest whole
// number, with halves going away from zero: 2.5 becomes 3 and -2.5 becomes -3.
void set_number(const std::string& type, const std::string& name, double v) {
  if (type == "int")
    set_int(name, static_cast<int>(std::lround(v)));
  else if (type == "float")
    set_float(name, static_cast<float>(v));
  else
    set_double(name, v);
}

// Runs a parsed scenario step by step against the host. The first step that fails ends the run
// with code 1 and a file:line message, while warnings only print. ramps_ holds the running ramps
// keyed by dataref name, so a new ramp, a set, a remove or an orphan on that name replaces or
// cancels it.
class Runner {
 public:
  Runner(const Scenario& scenario, int plugin_id, std::string out_dir)
      : scenario_(scenario), plugin_(plugin_id), out_(std::move(out_dir)) {}

  RunResult run() {
    for (const Step& s : scenario_.steps) {
      if (!step(s)) return {1, where(s) + failure_};
    }
    return {};
  }

 private:
  std::string where(const Step& s) const { return scenario_.file + ":" + std::to_string(s.line) + ": "; }

  void warn(const Step& s, const std::string& what) const {
    std::fprintf(stderr, "%swarning: %s\n", where(s).c_str(), what.c_str());
  }

  // Enables the plugin once, before the first frames, unless an explicit enable or disable step
  // came first.
  void ensure_enabled() {
    // The simulator enables its plugins when it starts to run.
    if (auto_enable_) {
      auto_enable_ = false;
      if (!enable_plugin(plugin_)) std::fprintf(stderr, "qmw-sim: the plugin refused to enable\n");
    }
  }

  // Runs one frame of dt = 1/hz at a time until t is less than half a frame ahead: at 60 Hz, a
  // target under 1/120 s away runs no frame. hz is read once per call. Ramps are set to their
  // values for the time the coming frame reaches, before it runs.
  void frames_until(double t) {
    ensure_enabled();
    const double dt = 1.0 / state().hz;
    while (sim_time() + dt * 0.5 <= t) {
      apply_ramps(sim_time() + dt);
      run_frames(1);
    }
  }

  // f is the elapsed fraction, clamped to 0..1. Example: a ramp from 0 to 10 over 2 s started at
  // t=1 gives 5 at t=2. At f >= 1 the final value is written and the ramp is erased. erase()
  // returns the next iterator, so the loop stays valid.
  void apply_ramps(double t) {
    for (auto it = ramps_.begin(); it != ramps_.end();) {
      const Ramp& r = it->second;
      const double f = r.seconds > 0 ? std::clamp((t - r.start) / r.seconds, 0.0, 1.0) : 1.0;
      set_number(r.type, it->first, r.from + (r.to - r.from) * f);
      it = f >= 1.0 ? ramps_.erase(it) : std::next(it);
    }
  }

  // Applies one step. Only a screenshot that cannot be saved returns false; every other problem is
  // at most a warning.
  bool step(const Step& s) {
    switch (s.kind) {
      case Kind::At:
        frames_until(s.numbers[0]);
        break;
      case Kind::Run:
        // Counts from the current simulated time, not from the parser's time_.
        frames_until(sim_time() + s.numbers[0]);
        break;
      case Kind::FrameRate:
        set_frame_rate(s.numbers[0]);
        break;
      case Kind::Set:
        // Cancels any ramp on the name, or the next frame's apply_ramps would overwrite the value
        // set here.
        ramps_.erase(s.name);
        if (s.type == "ints") {
          set_ints(s.name, std::vector<int>(s.numbers.begin(), s.numbers.end()));
        } else if (s.type == "floats") {
          set_floats(s.name, std::vector<float>(s.numbers.begin(), s.numbers.end()));
        } else if (s.type == "bytes") {
          set_bytes(s.name, s.text);
        } else {
          set_number(s.type, s.name, s.numbers[0]);
        }
        break;
      case Kind::Ramp:
        // Replaces any ramp on the same name, starts it at the current simulated time and writes
        // FROM at once.
        ramps_[s.name] = Ramp{s.type, s.numbers[0], s.numbers[1], sim_time(), s.numbers[2]};
        set_number(s.type, s.name, s.numbers[0]);
        break;
      case Kind::Good:
        set_good(s.name, s.flag);
        break;
      case Kind::Writable:
        set_writable(s.name, s.flag);
        break;
      case Kind::Remove:
        ramps_.erase(s.name);
        remove_dataref(s.name);
        break;
      case Kind::Orphan:
        ramps_.erase(s.name);
        orphan_dataref(s.name);
        break;
      case Kind::DatarefsAdded:
        datarefs_added();
        break;
      case Kind::AircraftSet:
        set_user_aircraft(s.text, s.path);
        break;
      case Kind::AircraftLoad:
        load_user_aircraft(s.text, s.path);
        break;
      case Kind::AircraftUnload:
        unload_user_aircraft();
        break;
      case Kind::Write: {
        bool ok = false;
        // Unlike set, write leaves a ramp on the name running, so the next frame writes the ramp's
        // value over it. At most one of these type branches matches.
        if (s.type == "int") ok = write_int(s.name, static_cast<int>(s.numbers[0]));
        if (s.type == "float") ok = write_float(s.name, static_cast<float>(s.numbers[0]));
        if (s.type == "double") ok = write_double(s.name, s.numbers[0]);
        if (s.type == "ints") ok = write_ints(s.name, std::vector<int>(s.numbers.begin(), s.numbers.end()), s.offset);
        if (s.type == "floats")
          ok = write_floats(s.name, std::vector<float>(s.numbers.begin(), s.numbers.end()), s.offset);
        if (s.type == "bytes")
          ok = write_bytes(s.name, s.text.data(), s.offset, static_cast<int>(s.text.size()));
        // A write that is refused only prints a warning, and the scenario goes on.
        if (!ok) warn(s, "cannot write \"" + s.name + "\" (missing, not good, read-only or another type)");
        break;
      }
      case Kind::Command:
        if (!run_command(s.text)) warn(s, "no command \"" + s.text + "\"");
        break;
      case Kind::Menu:
        if (!click_menu(s.text)) warn(s, "no menu item \"" + s.text + "\" to click");
        break;
      case Kind::Close:
        if (!close_window_titled(s.text)) warn(s, "no window titled \"" + s.text + "\"");
        break;
      case Kind::PopOut:
        pop_out_window_titled(s.text, s.flag);
        break;
      case Kind::Click:
        mouse_click(static_cast<int>(s.numbers[0]), static_cast<int>(s.numbers[1]), s.button);
        break;
      case Kind::Move:
        mouse_move(static_cast<int>(s.numbers[0]), static_cast<int>(s.numbers[1]));
        break;
      case Kind::Wheel:
        mouse_wheel(static_cast<int>(s.numbers[0]), static_cast<int>(s.numbers[1]), static_cast<int>(s.numbers[2]),
                    s.button);
        break;
      case Kind::Screen:
        set_screen(static_cast<int>(s.numbers[0]), static_cast<int>(s.numbers[1]), static_cast<float>(s.numbers[2]),
                   static_cast<int>(s.numbers[3]), static_cast<int>(s.numbers[4]));
        break;
      case Kind::Camera:
        // Empty numbers means "camera pilot", which is a default-constructed Camera.
        if (s.numbers.empty()) {
          set_camera(Camera{});
        } else {
          Camera c;
          c.x = s.numbers[0];
          c.y = s.numbers[1];
          c.z = s.numbers[2];
          c.heading_deg = s.numbers[3];
          c.pitch_deg = s.numbers[4];
          c.fov_deg = s.numbers[5];
          c.external = s.flag;
          set_camera(c);
        }
        break;
      case Kind::Sun:
        set_sun(s.numbers[0], s.numbers[1]);
        break;
      case Kind::Settle:
        // Simulated time stands still: the scenario runs far faster than real time, and this
        // gives a plugin's worker thread the wall-clock time a real simulator would.
        std::this_thread::sleep_for(std::chrono::duration<double>(s.numbers[0]));
        break;
      case Kind::ReverseZ:
        set_reverse_z(s.flag);
        break;
      case Kind::UnhelpfulGl:
        set_unhelpful_gl(s.flag, static_cast<unsigned>(s.numbers[0]));
        break;
      case Kind::Screenshot:
      case Kind::ViewScreenshot: {
        // screenshot renders the frame with plugin windows and view_screenshot renders it without
        // them. The saved frame is the one just rendered.
        if (s.kind == Kind::Screenshot)
          render_frame();
        else
          render_view_frame();
        const std::string path = (std::filesystem::path(out_) / s.text).string();
        if (!save_png(path)) {
          failure_ = "cannot write the screenshot " + path;
          return false;
        }
        std::printf("qmw-sim: t=%s screenshot %s\n", seconds_text(sim_time()).c_str(), path.c_str());
        break;
      }
      case Kind::Rendering:
        set_rendering_every(static_cast<int>(s.numbers[0]));
        break;
      case Kind::Refuse:
        refuse(s.refusals);
        break;
      case Kind::Enable:
        // An explicit enable or disable turns off the automatic enable, so a later run step does
        // not re-enable a disabled plugin.
        auto_enable_ = false;
        if (!enable_plugin(plugin_)) warn(s, "the plugin refused to enable");
        break;
      case Kind::Disable:
        auto_enable_ = false;
        disable_plugin(plugin_);
        break;
    }
    return true;
  }

  // A reference, so the Scenario must outlive the Runner. run_scenario's temporary Runner meets
  // this.
  const Scenario& scenario_;
  int plugin_;
  std::string out_;
  bool auto_enable_ = true;
  std::map<std::string, Ramp> ramps_;
  std::string failure_;
};

}  // namespace

// Errors come back as "label:line: message", and ok is set only when every line parsed.
ParseResult parse_scenario(const std::string& text, const std::string& label, const std::string& base_dir,
                           const std::string& repo_dir) {
  return Parser(label, base_dir, repo_dir).parse(text);
}

ParseResult read_scenario(const std::string& path, const std::string& repo_dir) {
  ParseResult result;
  std::error_code ec;
  // The size is taken first. An error, or a path that is not a regular file, is reported as
  // unreadable before the size cap is checked.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    result.error = path + ": cannot read the scenario file";
    return result;
  }
  if (size > kMaxScenarioBytes) {
    result.error = path + ": the scenario file is too large";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // Trims to what was actually read, in case the file shrank after its size was taken.
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  if (in.bad()) {
    result.error = path + ": cannot read the scenario file";
    return result;
  }
  // Relative aircraft paths are resolved against the scenario's own folder. An error from
  // absolute() is not checked here.
  const std::string base = std::filesystem::absolute(path, ec).parent_path().string();
  return parse_scenario(text, path, base, repo_dir);
}

// The Runner lives only for this call, and warnings print to stderr as the run goes.
RunResult run_scenario(const Scenario& scenario, int plugin_id, const std::string& out_dir) {
  return Runner(scenario, plugin_id, out_dir).run();
}

}  // namespace host
