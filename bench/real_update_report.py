#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The figures of bench/real_update.sh: wall against wire time, the process's
CPU share, system calls and waits per written page.

usage: real_update_report.py FAMILY PLAIN_PREFIX TRACED_PREFIX [PAGE_FLOOR VERIFY_FLOOR VERIFIED_PAGES]

PAGE_FLOOR and VERIFY_FLOOR are the outputs of isp-pty-floor for a written and
a verified page's exchange: the CPU a bare program spends on the same number
of exchanges is the floor the process's share is set against.
"""
import re
import sys
from collections import Counter

BITS_PER_BYTE = 10
RATE = 115200
# A write of at least this many bytes to the port carries a page (128 bytes
# and its frame): the write phase runs from the first such write to the last.
PAGE_WRITE_BYTES = 128
# Calls that can put the program to sleep until something wakes it: each one
# that does not return at once is a wake-up.
WAIT_CALLS = ("poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect6", "nanosleep",
              "clock_nanosleep")


def devsim_summary(prefix):
    text = open(prefix + ".devsim").read()
    pages = int(re.search(r"pages written (\d+)", text).group(1))
    heard = int(re.search(r"bytes heard (\d+)", text).group(1))
    return pages, heard


def exit_line(prefix):
    lines = [l for l in open(prefix + ".out").read().splitlines() if l.startswith("exit code")]
    return lines[-1] if lines else "no exit code line"


def trace(prefix):
    """Counts of every call, the bytes read from the port, the waits that
    slept, and the calls and sleeping waits of the write phase."""
    calls = Counter()
    port_fds = set()
    read_bytes = 0
    slept = 0
    # Running totals at each page write: the write phase is the stretch
    # between the first and the last of them.
    page_marks = []
    for line in open(prefix + ".strace"):
        if "resumed>" in line:
            name = re.search(r"<\.\.\. (\w+) resumed>", line).group(1)
        else:
            m = re.match(r"^\d+\s+(\w+)\(", line)
            if not m:
                continue
            name = m.group(1)
            calls[name] += 1
        if name == "close":
            m = re.search(r"close\((\d+)\)", line)
            if m:
                port_fds.discard(int(m.group(1)))  # the number may name a file next
        if name in ("openat", "open") and ("/ports/" in line or "/dev/pts/" in line):
            fd = re.search(r"=\s+(\d+)", line)
            if fd:
                port_fds.add(int(fd.group(1)))
        if name == "read":
            m = re.search(r"read\((\d+),.*=\s+(\d+)", line)
            if m and int(m.group(1)) in port_fds:
                read_bytes += int(m.group(2))
        if name in WAIT_CALLS and "unfinished" not in line:
            timeout_zero = re.search(r",\s*0\)\s+=", line) or "{tv_sec=0, tv_nsec=0}" in line
            if not timeout_zero:
                slept += 1
        if name == "write":
            m = re.search(r"write\((\d+),.*=\s+(\d+)", line)
            if m and int(m.group(1)) in port_fds and int(m.group(2)) >= PAGE_WRITE_BYTES:
                page_marks.append((sum(calls.values()), slept))
    phase = None
    if len(page_marks) > 1:
        (calls0, slept0), (calls1, slept1) = page_marks[0], page_marks[-1]
        after = (sum(calls.values()) - calls1, slept - slept1)
        phase = (len(page_marks) - 1, calls1 - calls0, slept1 - slept0, after)
    return calls, read_bytes, slept, phase


def floor_per_trip(path):
    """Seconds of CPU per round trip from an isp-pty-floor output."""
    m = re.search(r"CPU per round trip ([\d.]+) us", open(path).read())
    return float(m.group(1)) / 1e6


def main():
    family, plain, traced = sys.argv[1:4]
    pages, heard = devsim_summary(plain)
    wall, user, system = (float(x) for x in open(plain + ".time").read().split()[-3:])
    calls, read_bytes, slept, phase = trace(traced)
    traced_pages, _ = devsim_summary(traced)
    wire = (heard + read_bytes) * BITS_PER_BYTE / RATE
    total = sum(calls.values())
    print(f"{family}: {exit_line(plain)}; {pages} pages written; {heard} bytes to the device, "
          f"{read_bytes} from it (traced run)")
    print(f"wire time {wire:.3f} s, wall {wall:.3f} s, ratio {wall / wire:.3f}")
    print(f"process CPU {user + system:.3f} s (user {user:.3f}, system {system:.3f}) = "
          f"{100 * (user + system) / wall:.2f} % of wall")
    if len(sys.argv) > 6:
        page_floor, verify_floor = floor_per_trip(sys.argv[4]), floor_per_trip(sys.argv[5])
        verified = int(sys.argv[6])
        floor = pages * page_floor + verified * verify_floor
        print(f"floor of the same exchanges in a bare program (isp-pty-floor): {floor:.3f} s = "
              f"{100 * floor / wall:.2f} % of wall ({page_floor * 1e6:.1f} us per written page, "
              f"{verify_floor * 1e6:.1f} us per verified page); the process above it "
              f"{user + system - floor:.3f} s")
    if traced_pages:
        print(f"system calls {total} = {total / traced_pages:.1f} per page; waits that could sleep "
              f"{slept} = {slept / traced_pages:.2f} per page")
        print("most frequent: " + ", ".join(f"{n} {c / traced_pages:.2f}/page" for n, c in calls.most_common(8)))
    if phase:
        pages_between, phase_calls, phase_slept, (after_calls, after_slept) = phase
        print(f"write phase: {phase_calls / pages_between:.2f} system calls and "
              f"{phase_slept / pages_between:.2f} sleeping waits per page; outside it "
              f"{total - phase_calls} calls")
        print(f"after it (verify, restart): {after_calls} system calls and {after_slept} sleeping waits")


if __name__ == "__main__":
    main()
