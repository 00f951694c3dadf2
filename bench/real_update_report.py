#!/usr/bin/env python3
"""The figures of bench/real_update.sh: wall against wire time, the process's
CPU share, system calls and waits per written page.

usage: real_update_report.py FAMILY PLAIN_PREFIX TRACED_PREFIX
"""
import re
import sys
from collections import Counter

BITS_PER_BYTE = 10
RATE = 115200
WAIT_CALLS = ("poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect6")


def devsim_summary(prefix):
    text = open(prefix + ".devsim").read()
    pages = int(re.search(r"pages written (\d+)", text).group(1))
    heard = int(re.search(r"bytes heard (\d+)", text).group(1))
    return pages, heard


def exit_line(prefix):
    lines = [l for l in open(prefix + ".out").read().splitlines() if l.startswith("exit code")]
    return lines[-1] if lines else "no exit code line"


def trace(prefix):
    """Counts of every call, the bytes read from the port, and the waits that slept."""
    calls = Counter()
    port_fds = set()
    read_bytes = 0
    slept = 0
    line_re = re.compile(r"^(\d+)\s+(?:<\.\.\. )?(\w+)\(?(.*?)\)?\s+=\s+(-?\d+|\?)")
    for line in open(prefix + ".strace"):
        if "resumed>" in line:
            name = re.search(r"<\.\.\. (\w+) resumed>", line).group(1)
        else:
            m = re.match(r"^\d+\s+(\w+)\(", line)
            if not m:
                continue
            name = m.group(1)
            calls[name] += 1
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
    return calls, read_bytes, slept


def main():
    family, plain, traced = sys.argv[1:4]
    pages, heard = devsim_summary(plain)
    wall, user, system = (float(x) for x in open(plain + ".time").read().split()[-3:])
    calls, read_bytes, slept = trace(traced)
    traced_pages, _ = devsim_summary(traced)
    wire = (heard + read_bytes) * BITS_PER_BYTE / RATE
    total = sum(calls.values())
    print(f"{family}: {exit_line(plain)}; {pages} pages written; {heard} bytes to the device, "
          f"{read_bytes} from it (traced run)")
    print(f"wire time {wire:.3f} s, wall {wall:.3f} s, ratio {wall / wire:.3f}")
    print(f"process CPU {user + system:.3f} s (user {user:.3f}, system {system:.3f}) = "
          f"{100 * (user + system) / wall:.2f} % of wall")
    if traced_pages:
        print(f"system calls {total} = {total / traced_pages:.1f} per page; waits that could sleep "
              f"{slept} = {slept / traced_pages:.2f} per page")
        print("most frequent: " + ", ".join(f"{n} {c / traced_pages:.2f}/page" for n, c in calls.most_common(8)))


if __name__ == "__main__":
    main()
