# SPDX-License-Identifier: GPL-2.0-or-later
"""The simulator package beside the tool: its files, its dependency on the
tool, and isp-demo, which must update its simulated panel (exit status 6) and
then find it up to date (5) without changing the installed isp."""

import hashlib
import os
from pathlib import Path

from check_common import fault, run

DEVSIM_FILES = {
    "usr/bin/isp-devsim": 0o755,
    "usr/bin/isp-demo": 0o755,
    "usr/share/man/man1/isp-devsim.1.gz": 0o644,
    "usr/share/man/man1/isp-demo.1.gz": 0o644,
    "usr/share/doc/isp-devsim/copyright": 0o644,
    "usr/share/doc/isp-devsim/changelog.gz": 0o644,
}


def check_devsim_control(depends, version):
    if f"isp (= {version})" not in depends:
        fault(f"isp-devsim does not depend on isp (= {version}): {depends!r}")
    for library in ("libc6", "libstdc++6"):
        if library not in depends:
            fault(f"isp-devsim's Depends lacks {library}: {depends!r}")


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def demo_env(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CACHE_HOME", "XDG_STATE_HOME", "ISP_COM_DIR",
                        "ISP_SHARED_VALUES")}
    env.update(HOME=str(home), QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(home / "runtime"))
    (home / "runtime").mkdir(mode=0o700, parents=True, exist_ok=True)
    return env


def check_demo(demo, isp, home, where, prefix=()):
    """Runs isp-demo twice as a user with an empty home: 6, then 5. `prefix`
    runs it as another user, whose home `home` is."""
    before = digest(isp)
    env = demo_env(home)
    if prefix:
        os.chown(home / "runtime", home.stat().st_uid, home.stat().st_gid)
    for expected in (6, 5):
        done = run([*prefix, str(demo)], env=env, timeout=300)
        if done.returncode != expected:
            fault(f"isp-demo {where}: exit status {done.returncode}, not {expected}: "
                  f"{done.stdout[-400:]!r} {done.stderr[-400:]!r}")
            return
        if f"exit code {expected}" not in done.stdout:
            fault(f"isp-demo {where} does not print 'exit code {expected}'")
    copy = home / ".cache/isp-demo/isp-demo"
    if not copy.is_file():
        fault(f"isp-demo {where} made no copy of isp in the user's cache folder")
    if digest(isp) != before:
        fault(f"isp-demo {where} changed the installed isp")
    fresh = run([*prefix, str(demo), "--fresh"], env=env, timeout=300)
    if fresh.returncode != 6:
        fault(f"isp-demo --fresh {where}: exit status {fresh.returncode}, not 6")
