#!/usr/bin/env python3
"""Prints the medians of a hyperfine run of `isp --list` against `cat` of the same file."""
import json
import sys

results = json.load(open(sys.argv[1]))["results"]
load, cat = (r["median"] * 1000 for r in results)
print(f"isp --list median: {load:.2f} ms")
print(f"cat median:        {cat:.2f} ms")
print(f"ratio:             {load / cat:.2f}")
