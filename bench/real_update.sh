#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program during an update: `isp 1 AUTO` as a process, headless,
# against isp-devsim on a pseudo-terminal at wire pace (115200 bit/s). Two
# runs: a plain one for wall time and the process's CPU share, one under
# strace for the system calls and the waits per written page.
#   bench/real_update.sh [family] [type] [isp-devsim option...]
# The default is a P16256 device of type 54 whose boot loader talks at 115200.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
family="${1:-P16256}"
type="${2:-54}"
shift $(( $# < 2 ? $# : 2 ))
devsim_options=("$@")
[ $# -gt 0 ] || devsim_options=(--rate 115200 --parity N)
build="${ISP_BUILD_DIR:-$root/build}"
[ -n "${ISP_BUILD_DIR:-}" ] || "$root/scripts/build" release isp isp-pack isp-devsim isp-pty-floor >/dev/null

. "$root/bench/work_dir.sh"
pack="$build/isp-pack"

size="$(python3 - "$family" <<'PY'
import re, sys
# The raw image of a family: 128 bytes per page, the page count in its name.
print(int(re.sub(r"\D", "", sys.argv[1])) * 128)
PY
)"
for version in 1.01 1.02; do
  python3 "$root/scripts/make_demo_images.py" "$work" "img$version=$size"
  "$pack" build --family "$family" --image "$work/img$version.bin" --out "$work/p$version.dat" \
    --kind 3 --type "$type" --version "$version" --date 2026-12-01 --description bench
done
"$pack" seal "$work/p1.02.dat" --family "$family" --out "$work/p1.02.ctr"
"$pack" append "$build/isp" --out "$work/isp" --container "$work/p1.02.ctr"

# One update: a fresh device holding 1.01, then the tool given by "$@".
run_once() {
  local log="$1"
  shift
  "$build/isp-devsim" --type "$type" --family "$family" --program "$work/p1.01.dat" \
    --com 1 --alias-dir "$work/ports" "${devsim_options[@]}" >"$work/devsim.out" 2>"$log.devsim" &
  far_end_pid=$!
  for _ in $(seq 100); do [ -s "$work/devsim.out" ] && break; sleep 0.05; done
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR="$work/ports" "$@" \
    >"$log.out" 2>&1 || true
  kill "$far_end_pid"
  wait "$far_end_pid" 2>/dev/null || true
  far_end_pid=""
}

run_once "$work/plain" /usr/bin/time -f "%e %U %S" -o "$work/plain.time" "$work/isp" 1 AUTO
run_once "$work/traced" strace -f -qq -o "$work/traced.strace" "$work/isp" 1 AUTO

# The floor: the same exchanges in a bare program, a sample of each kind (a
# page and its acknowledgement; a verify request and its 4-byte reply, which
# comes about its wire time after the request).
"$build/bench/isp-pty-floor" 400 > "$work/floor.page"
"$build/bench/isp-pty-floor" 1500 12 4 1400 > "$work/floor.verify"

python3 "$root/bench/real_update_report.py" "$family" "$work/plain" "$work/traced" \
  "$work/floor.page" "$work/floor.verify" "$((size / 128))"
