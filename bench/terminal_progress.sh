#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the live progress line costs: the real program's update (`isp 1 AUTO`
# headless against isp-devsim on a pseudo-terminal, as bench/real_update.sh
# runs it) with standard output on a terminal (under `script`, the running
# step redrawn in place) and in a pipe, ROUNDS times each in turn, the order
# changing every round. Prints the median wall time and CPU share of each and
# their differences.
#   bench/terminal_progress.sh [family] [type] [rounds] [isp-devsim option...]
# The default is a P1984 device of type 54 whose boot loader talks at 115200.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
family="${1:-P1984}"
type="${2:-54}"
rounds="${3:-5}"
shift $(( $# < 3 ? $# : 3 ))
devsim_options=("$@")
[ $# -gt 0 ] || devsim_options=(--rate 115200 --parity N)
build="${ISP_BUILD_DIR:-$root/build}"
[ -n "${ISP_BUILD_DIR:-}" ] || "$root/scripts/build" release isp isp-pack isp-devsim >/dev/null
command -v script >/dev/null || { echo "needs script(1) from util-linux" >&2; exit 2; }

. "$root/bench/work_dir.sh"
pack="$build/isp-pack"
size=$(( $(echo "$family" | tr -dc 0-9) * 128 ))
for version in 1.01 1.02; do
  python3 "$root/scripts/make_demo_images.py" "$work" "img$version=$size" >/dev/null
  "$pack" build --family "$family" --image "$work/img$version.bin" --out "$work/p$version.dat" \
    --kind 3 --type "$type" --version "$version" --date 2026-12-01 --description bench
done
"$pack" seal "$work/p1.02.dat" --family "$family" --out "$work/p1.02.ctr"
"$pack" append "$build/isp" --out "$work/isp" --container "$work/p1.02.ctr"

# One update of a fresh device holding 1.01; $1 names the run, $2 is
# "terminal" or "pipe". Appends "wall user system" to $work/$1.times.
run_once() {
  local name="$1" where="$2"
  "$build/isp-devsim" --type "$type" --family "$family" --program "$work/p1.01.dat" \
    --com 1 --alias-dir "$work/ports" "${devsim_options[@]}" >"$work/devsim.out" 2>/dev/null &
  far_end_pid=$!
  for _ in $(seq 100); do [ -s "$work/devsim.out" ] && break; sleep 0.05; done
  local isp_line="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u NO_COLOR TERM=xterm \
HOME='$work' XDG_STATE_HOME='$work/state' ISP_COM_DIR='$work/ports' \
/usr/bin/time -f '%e %U %S' -o '$work/last.time' '$work/isp' 1 AUTO"
  if [ "$where" = terminal ]; then
    script -qfc "$isp_line" "$work/$name.out" >/dev/null 2>&1 || true
  else
    sh -c "$isp_line" 2>&1 | cat >"$work/$name.out" || true
  fi
  kill "$far_end_pid" 2>/dev/null || true
  wait "$far_end_pid" 2>/dev/null || true
  far_end_pid=""
  grep -aq "exit code 6" "$work/$name.out" || { echo "$name: the update did not succeed" >&2; cat "$work/$name.out" >&2; exit 1; }
  tail -n 1 "$work/last.time" >>"$work/$name.times"  # after a line on the exit status
}

for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="terminal pipe"; else order="pipe terminal"; fi
  for where in $order; do run_once "$where" "$where"; done
done

python3 - "$work" "$family" "$rounds" <<'PY'
import re, statistics, sys
work, family, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])

def figures(name):
    runs = [tuple(map(float, l.split())) for l in open(f"{work}/{name}.times") if l.strip()]
    walls = [w for w, _, _ in runs]
    shares = [100.0 * (u + s) / w for w, u, s in runs]
    return statistics.median(walls), statistics.median(shares), walls, shares

# A redraw: back to the line's start, the step's figures, the rest cleared.
redraws = len(re.findall(rb"\r[A-Z][^\r\n]*\x1b\[K", open(f"{work}/terminal.out", "rb").read()))
t_wall, t_share, t_walls, t_shares = figures("terminal")
p_wall, p_share, p_walls, p_shares = figures("pipe")
print(f"{family}, {rounds} runs each, medians (each run: wall s / CPU % of wall)")
print(f"  terminal: wall {t_wall:.2f} s, CPU {t_share:.2f} % of wall   "
      + " ".join(f"{w:.2f}/{s:.2f}" for w, s in zip(t_walls, t_shares)))
print(f"  pipe:     wall {p_wall:.2f} s, CPU {p_share:.2f} % of wall   "
      + " ".join(f"{w:.2f}/{s:.2f}" for w, s in zip(p_walls, p_shares)))
print(f"  difference: CPU {t_share - p_share:+.3f} points of wall (goal: below 0.1), "
      f"wall {100.0 * (t_wall - p_wall) / p_wall:+.2f} % (goal: below 1 %)")
print(f"  the last terminal run redrew its running line {redraws} times")
PY
