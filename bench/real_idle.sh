#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program waiting for a device that never answers: `isp 1 AUTO`
# headless against a pseudo-terminal nobody speaks on, for a panel whose entry
# waits for the technician without a limit. The deadline ends the run; the
# report is the process's CPU share of that time and its wake-ups per second.
#   bench/real_idle.sh [seconds]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
short=2
build="${ISP_BUILD_DIR:-$root/build}"
[ -n "${ISP_BUILD_DIR:-}" ] || "$root/scripts/build" release isp isp-pack >/dev/null

. "$root/bench/work_dir.sh"

# A small P448 panel package of type 54 (its entry waits for the challenge line).
python3 "$root/scripts/make_demo_images.py" "$work" "img=$((448 * 128))"
"$build/isp-pack" build --family P448 --image "$work/img.bin" --out "$work/p.dat" \
  --kind 3 --type 54 --version 1.02 --date 2026-12-01 --description idle
"$build/isp-pack" seal "$work/p.dat" --family P448 --out "$work/p.ctr"
"$build/isp-pack" append "$build/isp" --out "$work/isp" --container "$work/p.ctr"

# The silent far end: a pseudo-terminal that is held open and never written,
# for every run.
python3 - "$work/ports/COM1" "$((2 * seconds + short + 60))" >"$work/line.out" <<'PY' &
import os, pty, sys, time
master, slave = pty.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
print("ready", flush=True)
time.sleep(float(sys.argv[2]))
PY
far_end_pid=$!
for _ in $(seq 100); do [ -s "$work/line.out" ] && break; sleep 0.05; done

run() {
  local deadline="$1"
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR="$work/ports" "$@" \
    "$work/isp" --deadline "$deadline" 1 AUTO >"$work/run.out" 2>&1 || true
}
# A short run measures the start-up; the long one less the short one is the
# wait alone.
run "$short" /usr/bin/time -f "%e %U %S" -o "$work/short.time"
run "$seconds" /usr/bin/time -f "%e %U %S" -o "$work/plain.time"
run "$seconds" strace -f -qq -o "$work/traced.strace"
python3 - "$work/short.time" "$work/plain.time" "$work/traced.strace" <<'PY'
import re, sys
def times(path):
    wall, user, system = (float(x) for x in open(path).read().split()[-3:])
    return wall, user + system
short_wall, short_cpu = times(sys.argv[1])
wall, cpu = times(sys.argv[2])
waits = 0
for line in open(sys.argv[3]):
    m = re.match(r"^\d+\s+(poll|ppoll|clock_nanosleep|nanosleep)\(", line)
    if m and "{tv_sec=0, tv_nsec=0}" not in line and not re.search(r",\s*0(\)\s+=| <unfinished)", line):
        waits += 1
print(f"silent device, {wall:.2f} s: process CPU {cpu:.3f} s = {100 * cpu / wall:.2f} % of wall with the start-up; "
      f"the wait alone {cpu - short_cpu:.3f} s in {wall - short_wall:.2f} s = "
      f"{100 * (cpu - short_cpu) / (wall - short_wall):.2f} %; sleeping waits {waits} = {waits / wall:.1f} per second")
PY
