#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Installs the packages on this system, tries them as a user would, and
removes them again, leaving the system as it was found.

usage: check_installed.py ISP.deb ISP-DEVSIM.deb

For a throwaway machine (CI runs as root): apt installs the two packages from
their files, then isp --version, the man pages, the bash completion as bash
loads it on demand, and isp-demo, run by an unprivileged user with a home of
its own (6, then 5), are checked; apt purges both packages at the end, also
after a fault.
"""

import os
import pwd
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_common import fault, faults, run  # noqa: E402
from check_devsim import check_demo  # noqa: E402

LOADED = r'''
source /usr/share/bash-completion/bash_completion
_completion_loader isp; _completion_loader isp-pack
complete -p isp isp-pack
'''


def as_user(home):
    """isp-demo as the unprivileged user nobody, or as root where there is none."""
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None
    if not shutil.which("setpriv"):
        return None
    os.chown(home, nobody.pw_uid, nobody.pw_gid)
    return ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups", "--"]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    debs = [str(Path(name).resolve()) for name in sys.argv[1:]]
    env = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
    installed = run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *debs], env=env, timeout=600)
    try:
        if installed.returncode != 0:
            fault(f"apt-get install: {installed.stderr.strip()[-600:]}")
            return 1
        shown = run(["/usr/bin/isp", "--version"], timeout=60)
        if shown.returncode != 0 or not shown.stdout.startswith("isp "):
            fault(f"the installed isp --version: {shown.stdout!r} {shown.stderr!r}")
        for page in ("isp", "isp-pack", "isp-devsim", "isp-demo"):
            if run(["man", "-w", page]).returncode != 0:
                fault(f"man finds no page {page} once installed")
        loaded = run(["bash", "--norc", "--noprofile", "-c", LOADED], timeout=60)
        if loaded.returncode != 0 or "_isp_pack" not in loaded.stdout:
            fault(f"bash does not load the installed completion: {loaded.stdout!r} {loaded.stderr!r}")
        with tempfile.TemporaryDirectory(prefix="isp-installed-") as temporary:
            home = Path(temporary) / "home"
            home.mkdir()
            prefix = as_user(home)
            if prefix:
                os.chmod(temporary, 0o755)
            check_demo(Path("/usr/bin/isp-demo"), Path("/usr/bin/isp"), home, "on the installed system",
                       prefix or [])
    finally:
        removed = run(["apt-get", "purge", "-y", "-qq", "isp", "isp-devsim"], env=env, timeout=600)
        if removed.returncode != 0:
            fault(f"apt-get purge: {removed.stderr.strip()[-600:]}")
    if faults:
        print(f"check_installed: {len(faults)} fault(s)")
        return 1
    print("check_installed: the packages install, isp-demo updates its panel, and they are removed again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
