#!/usr/bin/env bash
# Start-up cost of the package set: an isp carrying five packages (one of them
# the largest family, P16256) lists them headless, against a plain `cat` of the
# same file. Prints both medians and their ratio.
#   bench/startup_load.sh [runs] [first|last]
# "first" (the default) makes P16256 package 1, which start-up reads twice:
# once in the scan and once more as the current package. With ISP_BASELINE
# naming another build of isp, that one carries the same packages and runs in
# the same hyperfine run, for a side-by-side figure.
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
"$pack" append "$root/build/isp" --out "$work/isp" "${args[@]}"
echo "isp with five packages: $(stat -c %s "$work/isp") bytes"
commands=("$work/isp --list" "cat $work/isp")
if [ -n "${ISP_BASELINE:-}" ]; then
  "$pack" append "$ISP_BASELINE" --out "$work/baseline" "${args[@]}"
  commands+=("$work/baseline --list" "cat $work/baseline")
fi

hyperfine --warmup 5 --runs "$runs" -N --export-json "$work/result.json" "${commands[@]}" >/dev/null
python3 "$root/bench/list_against_cat.py" "$work/result.json"
