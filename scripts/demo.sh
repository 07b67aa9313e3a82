#!/usr/bin/env bash
# Builds the plugin and the stand-in simulator, flies scenarios/demo.flight with
# the real plugin file and shows where the results are.
# Usage: scripts/demo.sh [OUTDIR]   (default: out/demo in the repository)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-${ROOT}/out/demo}"
mkdir -p "${OUT}"
OUT="$(cd "${OUT}" && pwd)"
JOBS="${QMW_JOBS:-$(nproc)}"

bash "${ROOT}/scripts/setup.sh"
cmake -S "${ROOT}" -B "${ROOT}/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "${ROOT}/build" -j"${JOBS}" --target Quenmarrow qmw-sim

# A fresh simulator folder each run, so the listing below shows this run only.
rm -rf "${OUT}/sim"
find "${OUT}" -maxdepth 1 -name '*.png' -delete

PLUGIN="${ROOT}/build/Quenmarrow/lin_x64/Quenmarrow.xpl"
echo "demo: flying scenarios/demo.flight"
"${ROOT}/build/bin/qmw-sim" --plugin "${PLUGIN}" --scenario "${ROOT}/scenarios/demo.flight" --out "${OUT}"

DATA="${OUT}/sim/Output/Quenmarrow"
list() {  # prints each existing path given, or "(none)"
  local any=0 f
  for f in "$@"; do
    [[ -e "${f}" ]] || continue
    printf '    %s\n' "${f}"
    any=1
  done
  ((any)) || printf '    (none)\n'
}
shopt -s nullglob
echo
echo "demo: done. Results in ${OUT}"
echo "  event file(s):"
list "${DATA}"/events/*.jsonl
echo "  track file(s):"
list "${DATA}"/tracks/*.jsonl
echo "  simulator log:"
list "${OUT}/sim/Log.txt"
echo "  guard file:"
list "${DATA}/guard.conf"
echo "  screenshots:"
list "${OUT}"/*.png
