#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks what the Debian packages hold, as a user would meet them.

usage: check_package.py SOURCE_ROOT ISP.deb ISP-DEVSIM.deb DEBUG.ddeb...

Unpacks the packages into a temporary folder, the simulator beside the tool
as an install puts it, and checks: the control fields and library
dependencies; the file lists (nothing missing, nothing extra); the licence and
the machine-readable copyright file; one version everywhere; the man pages
against the tool's own --help text (every option, variable and exit code); the
udev rules (the maker's vendor ID from the shared values and nothing else,
well-formed lines) and the example rule for one adapter; the desktop file,
icon and AppStream metadata; the bash completion; hardening and debug
symbols; that the programs run; that a copy of the installed tool takes
packages with the installed isp-pack; that isp-demo updates its simulated
panel (6, then 5); and that no shared secret stands in a text file. Prints
every fault and exits 1 if there was one.
"""

import configparser
import gzip
import hashlib
import json
import os
import re
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_common import fault, faults, project_version, run  # noqa: E402
from check_devsim import DEVSIM_FILES, check_demo, check_devsim_control  # noqa: E402
from check_release import (check_completion, check_debug_symbols, check_hardening,  # noqa: E402
                           check_licence, check_metainfo, check_program_versions, check_versions)

EXPECTED_FILES = {
    "usr/bin/isp": 0o755,
    "usr/bin/isp-pack": 0o755,
    "usr/share/man/man1/isp.1.gz": 0o644,
    "usr/share/man/man1/isp-pack.1.gz": 0o644,
    "usr/lib/udev/rules.d/70-isp.rules": 0o644,
    "usr/share/applications/isp.desktop": 0o644,
    "usr/share/icons/hicolor/scalable/apps/isp.svg": 0o644,
    "usr/share/doc/isp/copyright": 0o644,
    "usr/share/doc/isp/changelog.gz": 0o644,
    "usr/share/doc/isp/install.md": 0o644,
    "usr/share/doc/isp/examples/70-isp-adapter.rules": 0o644,
    "usr/share/metainfo/example.isp.isp.metainfo.xml": 0o644,
    "usr/share/bash-completion/completions/isp": 0o644,
    "usr/share/bash-completion/completions/isp-pack": 0o644,
}
EXAMPLE_RULE = "usr/share/doc/isp/examples/70-isp-adapter.rules"

# Assignments that give a device to someone.
GRANTS = {("TAG", "+="), ("MODE", "="), ("GROUP", "="), ("OWNER", "="), ("ENV{ID_MM_DEVICE_IGNORE}", "=")}

# Shared values that are names or addresses, not secrets.
NOT_SECRET_KEYS = {"rule", "address", "vendorId"}
# Shorter values match by chance in any text.
SHORTEST_SECRET = 6

def control_fields(deb):
    return {name: run(["dpkg-deb", "--field", str(deb), name]).stdout.strip()
            for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Description")}


def check_control(fields):
    depends = fields["Depends"]
    # The dependencies come from the programs' libraries (shlibdeps), not by hand.
    for library in ("libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6", "libqt6core6"):
        if not re.search(rf"(^|, ){re.escape(library)}\b", depends):
            fault(f"Depends lacks {library}: {depends!r}")
    for name, value in fields.items():
        if not value:
            fault(f"control field {name} is empty")


def check_files(root, expected):
    found = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = Path(dirpath) / name
            found[str(path.relative_to(root))] = path
    for name, mode in expected.items():
        path = found.get(name)
        if path is None:
            fault(f"missing {name}")
        elif path.is_symlink() or not path.is_file():
            fault(f"{name} is not a regular file")
        elif path.stat().st_mode & 0o7777 != mode:
            fault(f"{name} has mode {path.stat().st_mode & 0o7777:o}, not {mode:o}")
    for name in sorted(set(found) - set(expected)):
        fault(f"unexpected file {name}")


def usage_words(source_root):
    """The options, variables and exit codes the tool's --help names."""
    text = (source_root / "src/app/usage_text.cpp").read_text()
    options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
    variables = set(re.findall(r"\bISP_[A-Z_]+\b", text))
    exit_part = text.split("Exit codes", 1)[1] if "Exit codes" in text else ""
    codes = set(re.findall(r"^\s+(\d+)\s", exit_part, re.MULTILINE))
    return options, variables, codes


def man_sections(page_text):
    sections = {}
    current = None
    for line in page_text.splitlines():
        match = re.match(r'\.SH\s+"?([^"]+)"?$', line)
        if match:
            current = match.group(1).strip()
            sections[current] = []
        elif current:
            sections[current].append(line)
    return {name: "\n".join(lines) for name, lines in sections.items()}


def plain(roff):
    """Roff source with its escapes for '-' undone, for word searches."""
    return roff.replace("\\-", "-").replace("\\fR", "").replace("\\fI", "").replace("\\fB", "")


def check_man_pages(root, source_root):
    options, variables, codes = usage_words(source_root)
    if not options or not variables or not codes:
        fault("could not read the options, variables and exit codes from usage_text.cpp")
    pages = {}
    for name in ("isp", "isp-pack"):
        path = root / f"usr/share/man/man1/{name}.1.gz"
        if not path.is_file():
            continue
        pages[name] = gzip.decompress(path.read_bytes()).decode()
        sections = man_sections(pages[name])
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "SEE ALSO"):
            if section not in sections:
                fault(f"{name}(1) has no {section} section")
        # groff's own warnings, as lintian reports them.
        rendered = run(["man", "--warnings", "-l", "-Tutf8", "-"], input=pages[name],
                       env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
        if rendered.returncode != 0 or rendered.stderr.strip():
            fault(f"{name}(1) does not render cleanly: {rendered.stderr.strip()[:300]}")
    if "isp" not in pages:
        return
    sections = {k: plain(v) for k, v in man_sections(pages["isp"]).items()}
    whole = plain(pages["isp"])
    for option in sorted(options | {"--version", "--json", "--help", "--list", "--deadline"}):
        if not re.search(rf"^\.[BI]+ {re.escape(option)}\b", sections.get("OPTIONS", ""), re.MULTILINE):
            fault(f"isp(1) does not describe {option}")
    environment = sections.get("ENVIRONMENT", "")
    for variable in sorted(variables | {"ISP_TRACE", "XDG_STATE_HOME"}):
        if not re.search(rf"^\.B\s+{variable}\b", environment, re.MULTILINE):
            fault(f"isp(1) ENVIRONMENT lacks {variable}")
    exit_status = sections.get("EXIT STATUS", "")
    for code in sorted(codes | {"0", "1", "2", "3", "4", "5", "6", "64"}, key=int):
        if not re.search(rf"^\.B {code}$", exit_status, re.MULTILINE):
            fault(f"isp(1) EXIT STATUS lacks exit code {code}")
    if "second byte" not in exit_status or "region" not in exit_status:
        fault("isp(1) EXIT STATUS does not explain the region code in the second byte")
    if "isp.log" not in whole or "XDG_STATE_HOME" not in whole:
        fault("isp(1) does not name the run log $XDG_STATE_HOME/isp/isp.log")
    if "isp-pack" in pages:
        pack_sections = man_sections(pages["isp-pack"])
        if "ISP_SHARED_VALUES" not in pack_sections.get("ENVIRONMENT", ""):
            fault("isp-pack(1) ENVIRONMENT lacks ISP_SHARED_VALUES")
        for command in ("build", "seal", "append", "list", "families"):
            if not re.search(rf"^\.B(\s+isp\\-pack)?\s+{command}\b", pages["isp-pack"], re.MULTILINE):
                fault(f"isp-pack(1) does not describe the command {command}")


RULE_TOKEN = re.compile(r'\s*([A-Z_]+(?:\{[A-Za-z_0-9]+\})?)\s*(==|!=|\+=|-=|=|:=)\s*"([^"]*)"\s*(,|$)')


def rule_lines(text):
    """Each rule line as a list of (key, operator, value); None for a malformed line."""
    lines = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        tokens, position = [], 0
        while position < len(line):
            match = RULE_TOKEN.match(line, position)
            if not match:
                lines.append((number, line, None))
                break
            tokens.append(match.group(1, 2, 3))
            position = match.end()
        else:
            lines.append((number, line, tokens))
    return lines


def check_udev_rules(root, source_root):
    path = root / "usr/lib/udev/rules.d/70-isp.rules"
    if not path.is_file():
        return
    text = path.read_text()
    values = json.loads((source_root / "config/shared-values.json").read_text())
    vendor = values["hid"]["vendorId"].lower().removeprefix("0x")
    parsed = rule_lines(text)
    for number, line, tokens in parsed:
        if tokens is None:
            fault(f"70-isp.rules line {number} is not a udev rule: {line!r}")
    if "@" in text:
        fault("70-isp.rules keeps a placeholder of its template")

    def rules_matching(key, value):
        return [dict(((k, o), v) for k, o, v in tokens) for _, _, tokens in parsed
                if tokens and (key, "==", value) in tokens]

    maker = rules_matching("ATTRS{idVendor}", vendor)
    hidraw = [r for r in maker if r.get(("SUBSYSTEM", "==")) == "hidraw"]
    if not hidraw:
        fault(f"70-isp.rules gives no access to hidraw devices of vendor {vendor}")
    for rule in hidraw:
        wanted = {("TAG", "+="): "uaccess", ("GROUP", "="): "plugdev", ("MODE", "="): "0660",
                  ("ENV{ID_MM_DEVICE_IGNORE}", "="): "1"}
        for key, value in wanted.items():
            if rule.get(key) != value:
                fault(f"the hidraw rule for vendor {vendor} lacks {key[0]}{key[1]}\"{value}\"")
    # Only the maker's devices: no other vendor, and nothing given away to a
    # device that is not matched by the maker's vendor ID.
    for number, line, tokens in parsed:
        if not tokens:
            continue
        matches = {(k, o): v for k, o, v in tokens if o in ("==", "!=")}
        for key in ("ATTRS{idVendor}", "ATTR{idVendor}", "ENV{ID_VENDOR_ID}"):
            if (key, "==") in matches and matches[(key, "==")].lower() != vendor:
                fault(f"70-isp.rules line {number} names the vendor {matches[(key, '==')]}, not the maker's {vendor}")
        ours = any(matches.get((key, "==")) == vendor for key in ("ATTRS{idVendor}", "ATTR{idVendor}"))
        if any((k, o) in GRANTS for k, o, _ in tokens) and not ours:
            fault(f"70-isp.rules line {number} grants access to devices of any vendor: {line!r}")
    # Every GOTO lands on a LABEL.
    labels = set(re.findall(r'LABEL="([^"]+)"', text))
    for target in re.findall(r'GOTO="([^"]+)"', text):
        if target not in labels:
            fault(f"70-isp.rules jumps to a missing label {target}")
    # The uaccess tag works only in a file sorted before 73-seat-late.rules.
    if not path.name < "73-seat-late.rules":
        fault(f"{path.name} sorts after 73-seat-late.rules: uaccess would not apply")
    check_example_rule(root)


def check_example_rule(root):
    """The example a user copies to give one adapter, by its serial number, to the seat."""
    path = root / EXAMPLE_RULE
    if not path.is_file():
        return
    rules = [tokens for _, _, tokens in rule_lines(path.read_text())]
    if not rules or any(tokens is None for tokens in rules):
        fault(f"{EXAMPLE_RULE} holds no well-formed rule")
        return
    for tokens in rules:
        keys = {(k, o): v for k, o, v in tokens}
        if not keys.get(("ATTRS{serial}", "==")) or not keys.get(("ATTRS{idVendor}", "==")):
            fault(f"{EXAMPLE_RULE}: a rule that does not name one adapter by vendor and serial number")
        if keys.get(("TAG", "+=")) != "uaccess":
            fault(f"{EXAMPLE_RULE}: a rule that does not give the adapter to the seat (uaccess)")


def check_desktop(root):
    path = root / "usr/share/applications/isp.desktop"
    if not path.is_file():
        return
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read_string(path.read_text())
    if "Desktop Entry" not in entry:
        fault("isp.desktop has no [Desktop Entry] group")
        return
    group = entry["Desktop Entry"]
    for key, value in (("Type", "Application"), ("Terminal", "false")):
        if group.get(key) != value:
            fault(f"isp.desktop: {key} is {group.get(key)!r}, not {value!r}")
    program = group.get("Exec", "").split()[0] if group.get("Exec") else ""
    if not (root / "usr/bin" / program).is_file():
        fault(f"isp.desktop runs {program!r}, which the package does not install")
    icon = group.get("Icon", "")
    if not list((root / "usr/share/icons/hicolor").glob(f"*/apps/{icon}.*")):
        fault(f"isp.desktop names the icon {icon!r}, which the package does not install")
    if not group.get("Name") or not group.get("Categories", "").endswith(";"):
        fault("isp.desktop needs a Name and a Categories list ending in ';'")
    if shutil.which("desktop-file-validate"):
        validate = run(["desktop-file-validate", str(path)])
        if validate.returncode != 0 or validate.stdout.strip():
            fault(f"desktop-file-validate: {validate.stdout.strip()}")
    svg = root / "usr/share/icons/hicolor/scalable/apps/isp.svg"
    if svg.is_file():
        try:
            if not ElementTree.parse(svg).getroot().tag.endswith("svg"):
                fault("isp.svg is not an SVG picture")
        except ElementTree.ParseError as error:
            fault(f"isp.svg does not parse: {error}")


def headless_env():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.pop("ISP_SHARED_VALUES", None)
    return env


def check_programs(root, source_root, work):
    isp, pack = root / "usr/bin/isp", root / "usr/bin/isp-pack"
    if not isp.is_file() or not pack.is_file():
        return
    env = headless_env()
    shown = run([str(isp), "--help"], env=env, timeout=60)
    if shown.returncode != 0 or not shown.stdout.startswith("Usage: isp"):
        fault(f"isp --help: status {shown.returncode}, {shown.stdout[:80]!r} {shown.stderr[:200]!r}")
    shown = run([str(pack), "--help"], env=env, timeout=60)
    if shown.returncode != 0 or "isp-pack append" not in shown.stdout:
        fault(f"isp-pack --help: status {shown.returncode}, {shown.stderr[:200]!r}")

    # What a service department does: a copy of the installed tool with its firmware.
    image_size = 448 * 128
    made = run([sys.executable, str(source_root / "scripts/make_demo_images.py"), str(work),
                f"panel53={image_size}"])
    steps = [
        [str(pack), "build", "--family", "P448", "--image", str(work / "panel53.bin"),
         "--out", str(work / "panel53.dat"), "--kind", "5", "--type", "53", "--version", "1.23",
         "--date", "2026-10-01", "--description", "Panel 53 ENGLISH", "--language", "1"],
        [str(pack), "seal", str(work / "panel53.dat"), "--family", "P448", "--out", str(work / "panel53.ctr")],
        [str(pack), "append", str(isp), "--out", str(work / "isp-service"), "--container", str(work / "panel53.ctr")],
    ]
    if made.returncode != 0:
        fault(f"make_demo_images.py: {made.stderr.strip()}")
        return
    for step in steps:
        done = run(step, env=env, timeout=120)
        if done.returncode != 0:
            fault(f"{' '.join(Path(a).name for a in step[:2])}: {done.stderr.strip()}")
            return
    copy = work / "isp-service"
    if not os.access(copy, os.X_OK):
        fault("the copy made by isp-pack append is not executable")
        return
    listed = run([str(pack), "list", str(copy)], env=env, timeout=60)
    if listed.returncode != 0 or "53" not in listed.stdout:
        fault(f"isp-pack list of the copy: {listed.stdout.strip()!r} {listed.stderr.strip()!r}")
    listed = run([str(copy), "--list"], env=env, timeout=60)
    if listed.returncode != 0 or "Panel 53 ENGLISH" not in listed.stdout:
        fault(f"the copy's --list does not show its package: {listed.stdout.strip()!r} {listed.stderr.strip()!r}")
    bare = run([str(isp), "--list"], env=env, timeout=60)
    if "Panel 53" in bare.stdout or (root / "usr/bin/isp").stat().st_size >= copy.stat().st_size:
        fault("appending changed the installed isp, or the copy carries nothing more")


def secrets(values):
    """Every shared value that must not be published, as lowercase text."""
    found = set()

    def walk(node, key):
        if isinstance(node, dict):
            for child_key, child in node.items():
                if child_key != "hid":
                    walk(child, child_key)
        elif isinstance(node, list):
            for child in node:
                walk(child, key)
        elif isinstance(node, str) and key not in NOT_SECRET_KEYS:
            text = node.lower()
            text = text[2:] if text.startswith("0x") else text
            if len(text.replace(" ", "")) >= SHORTEST_SECRET:
                found.add(text)
                found.add(text.replace(" ", ""))

    walk(values, "")
    return found


def check_no_secrets(root, source_root):
    values = json.loads((source_root / "config/shared-values.json").read_text())
    hidden = secrets(values)
    if not hidden:
        fault("found no shared secrets to look for: the check would pass anything")
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = Path(dirpath) / name
            data = path.read_bytes()
            if data.startswith(b"\x7fELF"):
                continue  # the programs need the values they use
            if name.endswith(".gz"):
                data = gzip.decompress(data)
            text = data.decode("utf-8", "replace").lower()
            for secret in hidden:
                if secret in text:
                    fault(f"{path.relative_to(root)} holds a shared secret")
                    break


def check_devsim_pages(root):
    for page in sorted((root / "usr/share/man/man1").glob("*.1.gz")):
        text = gzip.decompress(page.read_bytes()).decode()
        rendered = run(["man", "--warnings", "-l", "-Tutf8", "-"], input=text,
                       env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
        if rendered.returncode != 0 or rendered.stderr.strip():
            fault(f"{page.name} does not render cleanly: {rendered.stderr.strip()[:300]}")
        sections = man_sections(text)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"):
            if section not in sections:
                fault(f"{page.name} has no {section} section")


def check_md5sums(deb, root):
    """The package's md5sums name its files by their paths in the package, each with its sum."""
    listed = run(["dpkg-deb", "--info", str(deb), "md5sums"]).stdout
    if not listed.strip():
        fault(f"{deb.name} has no md5sums")
    for line in listed.splitlines():
        digest, _, name = line.partition("  ")
        path = root / name
        if name.startswith("/") or not path.is_file():
            fault(f"{deb.name}: md5sums lists {name!r}, which the package does not hold")
        elif hashlib.md5(path.read_bytes()).hexdigest() != digest:
            fault(f"{deb.name}: md5sums has another sum for {name}")


def unpack(deb, into):
    unpacked = run(["dpkg-deb", "-x", str(deb), str(into)])
    if unpacked.returncode != 0:
        fault(f"dpkg-deb -x {deb}: {unpacked.stderr.strip()}")
        return False
    return True


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source_root = Path(sys.argv[1]).resolve()
    debs = [Path(name) for name in sys.argv[2:]]
    packages = {control_fields(deb)["Package"]: deb for deb in debs}
    version = project_version(source_root)
    for name in ("isp", "isp-devsim", "isp-dbgsym", "isp-devsim-dbgsym"):
        if name not in packages:
            fault(f"no package {name} among {[deb.name for deb in debs]}")
    if "isp" not in packages:
        return 1
    with tempfile.TemporaryDirectory(prefix="isp-package-check-") as temporary:
        temporary = Path(temporary)
        roots = {name: temporary / name for name in packages}
        work, home = temporary / "work", temporary / "home"
        work.mkdir()
        home.mkdir()
        if not all(unpack(deb, roots[name]) for name, deb in packages.items()):
            return 1
        for name, deb in packages.items():
            check_md5sums(deb, roots[name])
        root = roots["isp"]
        fields = {name: control_fields(deb) for name, deb in packages.items()}
        check_control(fields["isp"])
        check_files(root, EXPECTED_FILES)
        check_licence(source_root, root / "usr/share/doc/isp/copyright")
        check_versions(source_root, [roots[n] for n in ("isp", "isp-devsim") if n in roots],
                       {name: f["Version"] for name, f in fields.items()})
        check_program_versions(source_root, root, headless_env())
        check_man_pages(root, source_root)
        check_udev_rules(root, source_root)
        check_desktop(root)
        check_metainfo(root)
        check_completion(root, work)
        check_programs(root, source_root, work)
        check_no_secrets(root, source_root)
        for name in ("isp", "isp-devsim"):
            if name in roots:
                check_hardening(roots[name])
                if f"{name}-dbgsym" in roots:
                    check_debug_symbols(roots[name], roots[f"{name}-dbgsym"], name)
        if "isp-devsim" in roots:
            devsim = roots["isp-devsim"]
            check_devsim_control(fields["isp-devsim"]["Depends"], version)
            check_files(devsim, DEVSIM_FILES)
            check_devsim_pages(devsim)
            check_no_secrets(devsim, source_root)
            # Installed side by side, as apt puts them.
            both = temporary / "installed"
            if unpack(packages["isp"], both) and unpack(packages["isp-devsim"], both):
                check_demo(both / "usr/bin/isp-demo", both / "usr/bin/isp", home, "beside the unpacked tool")
    names = ", ".join(deb.name for deb in debs)
    if faults:
        print(f"check_package: {len(faults)} fault(s) in {names}")
        return 1
    print(f"check_package: {names} hold what they should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
