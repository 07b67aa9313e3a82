#pragma once
// The readers take paths, so each fuzz input goes through a file in a per-process
// scratch folder that is removed when the fuzzer exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qmw_fuzz {

// The scratch folder of this process ("<tmp>/qmw_fuzz_<pid>/"), made on first use.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path kDir = [] {
    auto dir = std::filesystem::temp_directory_path() / ("qmw_fuzz_" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
  }();
  // Registered after the path exists, so it runs before the path is destroyed.
  static const bool kCleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return true;
  }();
  (void)kCleanup;
  return kDir;
}

// Writes the input to `name` inside the scratch folder; the path, or "" when it cannot.
inline std::string write_input(const std::string& name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = scratch_dir() / name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path.string();
}

}  // namespace qmw_fuzz
