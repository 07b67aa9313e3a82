#!/usr/bin/env bash
# Flies scenarios/demo.flight once plain and once per kind of unhelpful GL state (each kind
# alone, put in place before every draw callback and window draw function through
# QMW_UNHELPFUL_ONLY), and prints per kind how many pixels of each picture the demo draws
# with the plugin's drawing in it (cockpit.png, cabin.png, outside.png, window.png) differ
# from the plain run, and how many mistakes the host saw. A check to run by hand, not part of
# the tests.
# Usage: scripts/unhelpful_kinds.sh [OUTDIR] [KIND...]   (default: out/unhelpful_kinds, every kind)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-${ROOT}/out/unhelpful_kinds}"
shift || true
mkdir -p "${OUT}"
OUT="$(cd "${OUT}" && pwd)"
JOBS="${QMW_JOBS:-$(nproc)}"

bash "${ROOT}/scripts/setup.sh"
cmake -S "${ROOT}" -B "${ROOT}/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "${ROOT}/build" -j"${JOBS}" --target Quenmarrow qmw-sim

SIM="${ROOT}/build/bin/qmw-sim"
PLUGIN="${ROOT}/build/Quenmarrow/lin_x64/Quenmarrow.xpl"
if (($# > 0)); then
  KINDS=("$@")
else
  mapfile -t KINDS < <("${SIM}" --unhelpful-kinds)
fi

# One run into OUT/NAME: its exit code in OUT/NAME/rc, its output in OUT/NAME/run.log.
fly() {
  local name="$1" kind="$2" dir="${OUT}/$1"
  rm -rf "${dir}"
  mkdir -p "${dir}"
  set +e
  QMW_UNHELPFUL_ONLY="${kind}" "${SIM}" --plugin "${PLUGIN}" --scenario "${ROOT}/scenarios/demo.flight" \
    --out "${dir}" >"${dir}/run.log" 2>&1
  echo $? >"${dir}/rc"
  set -e
}

echo "unhelpful_kinds: flying the demo plain twice and once per kind (${#KINDS[@]}), ${JOBS} at a time"
running=0
for entry in plain:"" plain_again:"" $(for k in "${KINDS[@]}"; do printf '%s:%s ' "${k}" "${k}"; done); do
  fly "${entry%%:*}" "${entry#*:}" &
  running=$((running + 1))
  if ((running >= JOBS)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

# Pixels whose colour differs (alpha aside), as tests/e2e/harness.h counts them; "missing"
# where either picture is not there. PNGs read with the standard library alone.
compare() {
  python3 - "$@" <<'EOF'
import struct, sys, zlib

def pixels(path):
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos + 8 <= len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                return None
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, b"".join(rows)

plain_dir, other_dir = sys.argv[1], sys.argv[2]
out = []
for name in sys.argv[3:]:
    a, b = pixels(f"{plain_dir}/{name}"), pixels(f"{other_dir}/{name}")
    if a is None or b is None or a[:2] != b[:2]:
        out.append("missing")
        continue
    w, h, ca, da = a
    _, _, cb, db = b
    out.append(str(sum(da[k * ca:k * ca + 3] != db[k * cb:k * cb + 3] for k in range(w * h))))
print(" ".join(out))
EOF
}

mistakes_of() {  # the number of mistakes qmw-sim reported, and the first of them
  local log="$1/run.log" n
  n="$(sed -n 's/^qmw-sim: \([0-9]*\) mistake(s) seen by the host:$/\1/p' "${log}")"
  if [[ -n "${n}" ]]; then
    printf '%s (%s)' "${n}" "$(grep -m1 -A1 'mistake(s) seen by the host' "${log}" | tail -1 | sed 's/^  //' | cut -c1-100)"
  else
    printf '0'
  fi
}

PICTURES=(cockpit.png cabin.png outside.png window.png)
printf '\n%-22s %4s' "kind" "exit"
printf ' %12s' "${PICTURES[@]}"
printf '  %s\n' "mistakes"
for name in plain_again "${KINDS[@]}"; do
  read -r -a counts < <(compare "${OUT}/plain" "${OUT}/${name}" "${PICTURES[@]}")
  printf '%-22s %4s' "${name}" "$(cat "${OUT}/${name}/rc")"
  printf ' %12s' "${counts[@]}"
  printf '  %s\n' "$(mistakes_of "${OUT}/${name}")"
done
echo
echo "unhelpful_kinds: pictures under ${OUT}/KIND/; the plain run's exit code $(cat "${OUT}/plain/rc")"
