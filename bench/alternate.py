#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs commands in turn, one run of each per round, and writes their medians
as hyperfine's JSON does (results: command, median, user, system). A machine
whose speed drifts during a run then shifts every command alike, where
hyperfine's runs of one command after another would give each its own drift.
    bench/alternate.py ROUNDS OUT.json COMMAND...   (each COMMAND one string)"""
import json
import os
import shlex
import statistics
import sys
import time

WARMUP_ROUNDS = 5


def run_once(argv):
    """Wall seconds, user and system CPU seconds of one run, output discarded."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(devnull)
    return wall, usage.ru_utime, usage.ru_stime, os.waitstatus_to_exitcode(status)


def main():
    rounds, out = int(sys.argv[1]), sys.argv[2]
    commands = sys.argv[3:]
    argvs = [shlex.split(c) for c in commands]
    for _ in range(WARMUP_ROUNDS):
        for argv in argvs:
            run_once(argv)
    runs = [[] for _ in commands]
    for _ in range(rounds):
        for argv, kept in zip(argvs, runs):
            kept.append(run_once(argv))
    results = []
    for command, kept in zip(commands, runs):
        failed = [r[3] for r in kept if r[3] != 0]
        if failed:
            sys.exit(f"{command}: exit status {failed[0]}")
        results.append({"command": command,
                        "median": statistics.median(r[0] for r in kept),
                        "user": statistics.mean(r[1] for r in kept),
                        "system": statistics.mean(r[2] for r in kept)})
    json.dump({"results": results}, open(out, "w"), indent=1)


if __name__ == "__main__":
    main()
