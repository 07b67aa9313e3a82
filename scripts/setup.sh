#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: the packages, the
# de_DE.UTF-8 locale (decimal-comma tests) and Dear ImGui >= 1.92, which
# Debian 12 lacks and which we take as source from Debian's unstable suite.
# Idempotent and quick when everything is present; never reads stdin.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export DEBIAN_FRONTEND=noninteractive

IMGUI_DIR="${ROOT}/third_party/imgui"
IMGUI_MIN_NUM=19200          # 1.92.0
APT_DIR="${ROOT}/build/apt-imgui"

log() { printf 'setup: %s\n' "$*"; }
die() { printf 'setup: error: %s\n' "$*" >&2; exit 1; }

# Root runs apt directly; anyone else goes through sudo, without a prompt.
as_root() {
  if [[ "$(id -u)" -eq 0 ]]; then "$@"; else sudo -n "$@"; fi
}

# --- Debian packages -------------------------------------------------------
PACKAGES=(
  g++ cmake ninja-build pkg-config make
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libosmesa6-dev libgl-dev mesa-common-dev libstb-dev nlohmann-json3-dev
  clang libclang-rt-14-dev llvm
  locales binutils dpkg-dev xz-utils tar ca-certificates git
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "${pkg}" 2>/dev/null || true)"
  [[ "${status}" == "install ok installed" ]] || missing+=("${pkg}")
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  as_root apt-get update -q </dev/null
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# --- locale ----------------------------------------------------------------
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  log "generating the de_DE.UTF-8 locale"
  if [[ -f /etc/locale.gen ]] && grep -qE '^#? *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    as_root sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen </dev/null >/dev/null || as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
  locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$' || die "could not generate the de_DE.UTF-8 locale"
fi

# --- Dear ImGui ------------------------------------------------------------
imgui_version_num() {  # prints IMGUI_VERSION_NUM of the header $1, or nothing
  [[ -f "$1" ]] || return 0
  sed -n -E 's/^#define[[:space:]]+IMGUI_VERSION_NUM[[:space:]]+([0-9]+).*/\1/p' "$1" | head -n 1
}

imgui_good() {
  local dir="$1" num f
  for f in imgui.h imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_internal.h imconfig.h; do
    [[ -f "${dir}/${f}" ]] || return 1
  done
  num="$(imgui_version_num "${dir}/imgui.h")"
  [[ -n "${num}" && "${num}" -ge "${IMGUI_MIN_NUM}" ]]
}

# Prints the URI of the machine's main Debian archive: the first source, in
# deb822 or one-line form, that serves the release's own suite (not the
# security archive, not a third-party repository).
debian_mirror() {
  local codename="" f
  # shellcheck disable=SC1091
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [[ -n "${codename}" ]] || codename="bookworm"
  local deb822=() oneline=()
  for f in /etc/apt/sources.list.d/*.sources; do [[ -f "${f}" ]] && deb822+=("${f}"); done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [[ -f "${f}" ]] && oneline+=("${f}"); done

  local found=""
  if ((${#deb822[@]})); then
    # Stanzas are separated by blank lines; fields may continue on indented lines.
    found="$(awk -v want="${codename}" '
      function flush() {
        if (enabled != "no" && types ~ /(^|[ \t])deb(-src)?([ \t]|$)/ && comps ~ /(^|[ \t])main([ \t]|$)/) {
          n = split(suites, s, /[ \t]+/)
          ok = 0
          for (i = 1; i <= n; i++) if (s[i] == want || s[i] == "stable" || s[i] == "sid" || s[i] == "unstable") ok = 1
          if (ok) {
            m = split(uris, u, /[ \t]+/)
            for (i = 1; i <= m; i++) if (u[i] ~ /^(https?|ftp):\/\// && u[i] !~ /security/) { print u[i]; found = 1; exit }
          }
        }
        types = ""; uris = ""; suites = ""; comps = ""; enabled = ""; last = ""
      }
      FNR == 1 && NR != 1 { flush() }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (last == "uris") uris = uris " " $0; next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        val = $0; sub(/^[^:]*:[ \t]*/, "", val)
        last = key
        if (key == "types") types = val
        else if (key == "uris") uris = val
        else if (key == "suites") suites = val
        else if (key == "components") comps = val
        else if (key == "enabled") enabled = tolower(val)
      }
      END { if (!found) flush() }
    ' "${deb822[@]}")"
  fi
  if [[ -z "${found}" ]] && ((${#oneline[@]})); then
    found="$(awk -v want="${codename}" '
      /^[ \t]*#/ { next }
      $1 == "deb" || $1 == "deb-src" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        uri = $i; suite = $(i + 1)
        main = 0
        for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
        if (main && uri ~ /^(https?|ftp):\/\// && uri !~ /security/ &&
            (suite == want || suite == "stable" || suite == "sid" || suite == "unstable")) { print uri; exit }
      }
    ' "${oneline[@]}")"
  fi
  printf '%s' "${found}"
}

fetch_imgui() {
  local mirror
  mirror="$(debian_mirror)"
  [[ -n "${mirror}" ]] || die "no Debian archive found in the machine's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/)"
  mirror="${mirror%/}"
  log "fetching the imgui source package from the unstable suite"

  rm -rf "${APT_DIR}"
  mkdir -p "${APT_DIR}/sources.list.d" "${APT_DIR}/state/lists/partial" \
           "${APT_DIR}/cache/archives/partial" "${APT_DIR}/download"
  # Our one source: the machine's own mirror, unstable, sources only.
  printf 'deb-src %s sid main\n' "${mirror}" >"${APT_DIR}/sources.list"
  # A private apt world under the build tree; the machine's trusted keys and
  # network settings still apply, its package lists and /etc/apt stay untouched.
  cat >"${APT_DIR}/apt.conf" <<EOF
Dir::Etc::SourceList "${APT_DIR}/sources.list";
Dir::Etc::SourceParts "${APT_DIR}/sources.list.d";
Dir::State "${APT_DIR}/state";
Dir::State::Lists "${APT_DIR}/state/lists";
Dir::Cache "${APT_DIR}/cache";
Dir::Cache::Archives "${APT_DIR}/cache/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
Acquire::Languages "none";
APT::Get::List-Cleanup "false";
#clear APT::Update::Post-Invoke-Success;
#clear APT::Update::Post-Invoke;
EOF
  local apt_opts=(-c "${APT_DIR}/apt.conf")
  [[ "$(id -u)" -eq 0 ]] && apt_opts+=(-o APT::Sandbox::User=root)

  apt-get "${apt_opts[@]}" -q update </dev/null >"${APT_DIR}/update.log" 2>&1 ||
    { cat "${APT_DIR}/update.log" >&2; die "apt-get update against the unstable suite failed"; }
  (cd "${APT_DIR}/download" &&
    apt-get "${apt_opts[@]}" -q source --download-only imgui </dev/null >"${APT_DIR}/source.log" 2>&1) ||
    { cat "${APT_DIR}/source.log" >&2; die "apt-get source --download-only imgui failed"; }

  local tarball
  tarball="$(find "${APT_DIR}/download" -maxdepth 1 -name 'imgui_*.orig.tar.*' ! -name '*.asc' | sort | head -n 1)"
  [[ -n "${tarball}" ]] || die "the imgui source package brought no upstream tarball (imgui_*.orig.tar.*)"

  local staging="${ROOT}/third_party/.imgui.tmp"
  rm -rf "${staging}"
  mkdir -p "${staging}"
  tar -xf "${tarball}" -C "${staging}" --strip-components=1 --no-same-owner ||
    die "could not unpack ${tarball##*/}"
  local num
  num="$(imgui_version_num "${staging}/imgui.h")"
  if [[ -z "${num}" || "${num}" -lt "${IMGUI_MIN_NUM}" ]]; then
    rm -rf "${staging}"
    die "Dear ImGui from the unstable suite is ${num:-of unknown version}; 1.92 (19200) or newer is needed"
  fi
  imgui_good "${staging}" || { rm -rf "${staging}"; die "the unpacked Dear ImGui lacks its core sources"; }
  printf '%s\n%s\n' "${num}" "${tarball##*/}" >"${staging}/.version"
  rm -rf "${IMGUI_DIR}"
  mv "${staging}" "${IMGUI_DIR}"
  log "Dear ImGui ${num} unpacked into third_party/imgui"
}

if imgui_good "${IMGUI_DIR}"; then
  :
else
  if [[ -f "${IMGUI_DIR}/imgui.h" ]]; then
    num="$(imgui_version_num "${IMGUI_DIR}/imgui.h")"
    log "third_party/imgui holds version ${num:-unknown}, older than 1.92 or incomplete: fetching again"
  fi
  fetch_imgui
fi
