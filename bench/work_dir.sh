# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the benchmarks of the real program: a scratch folder with a ports
# folder for the aliases, removed at exit (ISP_BENCH_KEEP=1 keeps it), and the
# far end the benchmark starts in the background ($far_end_pid), stopped at exit.
work="$(mktemp -d)"
far_end_pid=""
cleanup() {
  [ -z "$far_end_pid" ] || kill "$far_end_pid" 2>/dev/null || true
  [ -n "${ISP_BENCH_KEEP:-}" ] && echo "kept $work" >&2 && return
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ports"
# The program's run log goes to the scratch folder, not the user's.
export XDG_STATE_HOME="$work/state"
