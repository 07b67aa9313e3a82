#!/usr/bin/env bash
# Builds and runs every test four ways:
#   build/       RelWithDebInfo, all tests (ctest)
#   build-asan/  the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan/  the dirt effect's tests and the end-to-end tests under ThreadSanitizer
#   build-fuzz/  clang + libFuzzer, every fuzz_* program for a short while
# Exits non-zero on any failure. Knobs: QMW_JOBS (default: nproc),
# QMW_FUZZ_SECONDS (default 20 per fuzz program), QMW_SKIP_ASAN=1, QMW_SKIP_TSAN=1,
# QMW_SKIP_FUZZ=1.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${ROOT}"
JOBS="${QMW_JOBS:-$(nproc)}"
FUZZ_SECONDS="${QMW_FUZZ_SECONDS:-20}"
START=${SECONDS}

stage() { printf '\n=== %s (%ds elapsed)\n' "$*" "$((SECONDS - START))"; }

TOTAL_PASSED=0
TOTAL_FAILED=0
FAILURES=()

# Runs ctest in build folder $1, with the environment settings that follow, and adds
# its counts to the totals. Extra ctest arguments may come first, ended by "--".
run_ctest() {
  local dir="$1" log rc=0 args=()
  shift
  if [[ " $* " == *" -- "* ]]; then
    while [[ "$1" != "--" ]]; do
      args+=("$1")
      shift
    done
    shift
  fi
  log="${dir}/ctest-output.txt"
  env "$@" ctest --test-dir "${dir}" --output-on-failure --no-tests=error --timeout 900 -j"${JOBS}" "${args[@]}" 2>&1 |
    tee "${log}" || rc=$?
  local line total failed
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "${log}" | tail -n 1 || true)"
  if [[ -n "${line}" ]]; then
    failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"${line}")"
    total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"${line}")"
    TOTAL_PASSED=$((TOTAL_PASSED + total - failed))
    TOTAL_FAILED=$((TOTAL_FAILED + failed))
  fi
  if ((rc != 0)); then
    FAILURES+=("tests in ${dir}")
    [[ -n "${line}" ]] || TOTAL_FAILED=$((TOTAL_FAILED + 1))
  fi
}

stage "setup"
bash "${ROOT}/scripts/setup.sh"

# --- normal build ----------------------------------------------------------
stage "configure and build: build/"
cmake -S "${ROOT}" -B "${ROOT}/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "${ROOT}/build" -j"${JOBS}"
stage "tests: build/"
run_ctest "${ROOT}/build"

# --- AddressSanitizer + UBSan ----------------------------------------------
if [[ "${QMW_SKIP_ASAN:-0}" != 1 ]]; then
  stage "configure and build: build-asan/"
  # -O1: the usual level for sanitizer runs, and quicker to compile than -O2; line tables
  # (-g1) are all the reports need. Warnings are enforced by the build above; sanitizers
  # make g++ emit false ones. The benchmarks are built and run in build/ only.
  cmake -S "${ROOT}" -B "${ROOT}/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMW_SANITIZE=ON -DQMW_WERROR=OFF \
    -DQMW_BENCH=OFF -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  cmake --build "${ROOT}/build-asan" -j"${JOBS}"
  stage "tests: build-asan/"
  # Leaks are reported except those inside Mesa's software renderer (scripts/lsan.supp),
  # which keeps process-wide state that it never frees.
  # The byte-identical demo under another locale repeats the demo run, which the demo's own
  # test already makes under the sanitizers; it is left to the plain build, as under TSan.
  run_ctest "${ROOT}/build-asan" -E '^Locale[.]DemoRunIsByteIdentical' -- \
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=${ROOT}/scripts/lsan.supp:print_suppressions=0"
fi

# --- ThreadSanitizer -------------------------------------------------------
# The plugin's one thread of its own is the dirt effect's worker: only the programs that run
# it are built, the effect's own tests and the end-to-end tests with the real plugin file.
if [[ "${QMW_SKIP_TSAN:-0}" != 1 ]]; then
  stage "configure and build: build-tsan/"
  cmake -S "${ROOT}" -B "${ROOT}/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMW_TSAN=ON -DQMW_WERROR=OFF \
    -DQMW_BENCH=OFF -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  tsan_targets=(unit_dirt_effect unit_dirt_failures)
  for src in "${ROOT}"/tests/e2e/*.cpp; do
    tsan_targets+=("e2e_$(basename "${src}" .cpp)")
  done
  cmake --build "${ROOT}/build-tsan" -j"${JOBS}" --target "${tsan_targets[@]}"
  stage "tests: build-tsan/"
  # Programs left unbuilt show up as *_NOT_BUILT and the tools' own tests are not built
  # here; the byte-identical demo under another locale repeats the demo run and is left to
  # the other builds. LP_NUM_THREADS=0 keeps Mesa's software renderer on the drawing
  # thread, out of the sanitizer's sight.
  run_ctest "${ROOT}/build-tsan" -E '_NOT_BUILT$|^qmw_[a-z_]*[.]|^Locale[.]DemoRunIsByteIdentical' -- \
    LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
fi

# --- libFuzzer -------------------------------------------------------------
shopt -s nullglob
FUZZ_SOURCES=("${ROOT}"/fuzz/*.cpp)
if [[ "${QMW_SKIP_FUZZ:-0}" != 1 ]] && ((${#FUZZ_SOURCES[@]})); then
  stage "configure and build: build-fuzz/"
  CC=clang CXX=clang++ cmake -S "${ROOT}" -B "${ROOT}/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQMW_FUZZ=ON -DQMW_TESTS=OFF -DQMW_WERROR=OFF
  targets=()
  for src in "${FUZZ_SOURCES[@]}"; do
    name="$(basename "${src}" .cpp)"
    targets+=("fuzz_${name}")
  done
  cmake --build "${ROOT}/build-fuzz" -j"${JOBS}" --target "${targets[@]}"

  stage "fuzzing: ${#targets[@]} program(s), ${FUZZ_SECONDS}s each"
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=${ROOT}/scripts/lsan.supp:print_suppressions=0"
  fuzz_passed=0
  fuzz_failed=0
  pids=()
  names=()
  # Runs one fuzz program on a scratch copy of its seeds (fuzz/corpus/<name>/).
  fuzz_one() {
    local name="$1" work="${ROOT}/build-fuzz/fuzz-run/${1}"
    rm -rf "${work}"
    mkdir -p "${work}/corpus" "${work}/artifacts"
    local seeds=()
    [[ -d "${ROOT}/fuzz/corpus/${name}" ]] && seeds+=("${ROOT}/fuzz/corpus/${name}")
    "${ROOT}/build-fuzz/fuzz/fuzz_${name}" -max_total_time="${FUZZ_SECONDS}" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="${work}/artifacts/" \
      "${work}/corpus" "${seeds[@]}" >"${work}/log.txt" 2>&1
  }
  # As many at once as there are jobs.
  for target in "${targets[@]}"; do
    name="${target#fuzz_}"
    while (($(jobs -rp | wc -l) >= JOBS)); do wait -n || true; done
    fuzz_one "${name}" &
    pids+=("$!")
    names+=("${name}")
  done
  for i in "${!pids[@]}"; do
    name="${names[$i]}"
    if wait "${pids[$i]}"; then
      fuzz_passed=$((fuzz_passed + 1))
      printf 'fuzz_%s: ok (%s)\n' "${name}" \
        "$(grep -E '^stat::number_of_executed_units' "${ROOT}/build-fuzz/fuzz-run/${name}/log.txt" | awk '{print $2 " runs"}')"
    else
      fuzz_failed=$((fuzz_failed + 1))
      FAILURES+=("fuzz_${name}")
      printf 'fuzz_%s: FAILED, log follows (artifacts in build-fuzz/fuzz-run/%s/artifacts/)\n' "${name}" "${name}"
      tail -n 80 "${ROOT}/build-fuzz/fuzz-run/${name}/log.txt"
    fi
  done
  TOTAL_PASSED=$((TOTAL_PASSED + fuzz_passed))
  TOTAL_FAILED=$((TOTAL_FAILED + fuzz_failed))
fi

stage "done"
if ((${#FAILURES[@]})); then
  printf 'failed: %s\n' "${FAILURES[@]}"
fi
printf 'tests: %d passed, %d failed\n' "${TOTAL_PASSED}" "${TOTAL_FAILED}"
((${#FAILURES[@]} == 0 && TOTAL_FAILED == 0))
