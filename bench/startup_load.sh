#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Start-up cost of the package set: an isp carrying five packages (one of them
# the largest family, P16256) lists them headless, against a plain `cat` of the
# same file and against `isp --version` of the same file (the process without
# the package work). Each build runs as built and stripped (`strip -o`, then
# the packages appended). Prints the medians, the package work (--list minus
# --version) and the ratios to cat.
#   bench/startup_load.sh [runs] [first|last]
# "first" (the default) makes P16256 package 1, which start-up reads twice:
# once in the scan and once more as the current package. With ISP_BASELINE
# naming another build of isp, that one carries the same packages and runs in
# the same rounds, for a side-by-side figure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-30}"
order="${2:-first}"
"$root/scripts/build" release isp isp-pack >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pack="$root/build/isp-pack"

# family:type:raw image bytes
packages=(P1920:2:$((1920 * 128)) P448:54:$((448 * 128)) B256:81:$((256 * 128)) R960:27:122880)
case "$order" in
  first) packages=(P16256:53:$((16256 * 128)) "${packages[@]}") ;;
  last)  packages=("${packages[@]}" P16256:53:$((16256 * 128))) ;;
  *) echo "order must be first or last" >&2; exit 2 ;;
esac
args=()
i=0
for entry in "${packages[@]}"; do
  IFS=: read -r family type size <<<"$entry"
  i=$((i + 1))
  python3 "$root/scripts/make_demo_images.py" "$work" "img$i=$size"
  "$pack" build --family "$family" --image "$work/img$i.bin" --out "$work/p$i.dat" \
    --kind 3 --type "$type" --version "1.0$i" --date 2026-10-01 --description "bench $i"
  "$pack" seal "$work/p$i.dat" --family "$family" --out "$work/p$i.ctr"
  args+=(--container "$work/p$i.ctr")
done

# Three commands per file: --version, --list, cat; the report reads them in this order.
commands=()
names=()
add_file() {  # name executable
  "$pack" append "$2" --out "$work/$1" "${args[@]}"
  strip -o "$work/$1.stripped-exe" "$2"
  "$pack" append "$work/$1.stripped-exe" --out "$work/$1-stripped" "${args[@]}"
  for file in "$1" "$1-stripped"; do
    commands+=("$work/$file --version" "$work/$file --list" "cat $work/$file")
    names+=("$file:$(stat -c %s "$work/$file")")
  done
}
add_file isp "$root/build/isp"
if [ -n "${ISP_BASELINE:-}" ]; then add_file baseline "$ISP_BASELINE"; fi

# Side by side: one run of every command per round (ISP_HYPERFINE=1: hyperfine,
# one command's runs after another).
if [ -n "${ISP_HYPERFINE:-}" ]; then
  hyperfine --warmup 5 --runs "$runs" -N --export-json "$work/result.json" "${commands[@]}" >/dev/null
else
  python3 "$root/bench/alternate.py" "$runs" "$work/result.json" "${commands[@]}"
fi
python3 "$root/bench/list_against_cat.py" "$work/result.json" "${names[@]}"
