# SPDX-License-Identifier: GPL-2.0-or-later
"""The package checks a distribution applies beyond the files themselves: the
licence and the copyright file, one version everywhere, the AppStream
metadata, the bash completion, the hardening of the programs and their debug
symbols."""

import gzip
import os
import re
import shutil
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from check_common import fault, project_version, run

METAINFO = "usr/share/metainfo/example.isp.isp.metainfo.xml"
COMPLETIONS = "usr/share/bash-completion/completions"
SYSTEM_GPL2 = Path("/usr/share/common-licenses/GPL-2")


def copyright_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, as dicts of fields."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")):
                if name is None:
                    return None
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                if not _:
                    return None
                fields[name.strip()] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def check_licence(source_root, copyright_path):
    licence = Path(source_root) / "LICENSE"
    if not licence.is_file():
        fault("the source tree has no LICENSE file")
    else:
        text = licence.read_text()
        if "GNU GENERAL PUBLIC LICENSE" not in text or "Version 2, June 1991" not in text:
            fault("LICENSE is not the GNU General Public License version 2")
        elif SYSTEM_GPL2.is_file() and text != SYSTEM_GPL2.read_text():
            fault(f"LICENSE differs from {SYSTEM_GPL2}")
    if not copyright_path.is_file():
        return
    paragraphs = copyright_paragraphs(copyright_path.read_text())
    if not paragraphs:
        fault("the copyright file is not in the machine-readable format (paragraphs of fields)")
        return
    header = paragraphs[0]
    if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        fault(f"the copyright file's Format is {header.get('Format')!r}")
    files = [p for p in paragraphs[1:] if "Files" in p]
    standalone = {p["License"].split("\n")[0] for p in paragraphs[1:] if "Files" not in p and "License" in p}
    everything = [p for p in files if p["Files"].split() == ["*"]]
    if not everything or everything[0].get("License", "").split("\n")[0] != "GPL-2+":
        fault("the copyright file's Files: * paragraph does not give GPL-2+")
    for paragraph in files:
        if not paragraph.get("Copyright"):
            fault(f"copyright: Files: {paragraph['Files']} has no Copyright")
        first, _, text = paragraph.get("License", "").partition("\n")
        if not first:
            fault(f"copyright: Files: {paragraph['Files']} has no License")
        for name in re.split(r"\s+(?:and|or)\s+", first):
            if name and not text and name not in standalone:
                fault(f"copyright: the licence {name} has no text in the file")
    gpl = next((p["License"] for p in paragraphs if p.get("License", "").startswith("GPL-2+\n")), "")
    if "/usr/share/common-licenses/GPL-2" not in gpl or "any later version" not in gpl:
        fault("copyright: the GPL-2+ text does not name any later version and common-licenses/GPL-2")
    if re.search(r"all rights reserved", copyright_path.read_text(), re.IGNORECASE):
        fault("the copyright file still reserves all rights")


def man_header_version(page):
    header = gzip.decompress(page.read_bytes()).decode().splitlines()[0]
    fields = re.findall(r'"([^"]*)"|(\S+)', header)
    words = [a or b for a, b in fields]
    return words[4] if len(words) > 4 else ""


def check_versions(source_root, roots, versions):
    """Every place that names the release names the project's version."""
    expected = project_version(source_root)
    if not expected:
        fault("CMakeLists.txt sets no project(isp VERSION x.y.z)")
        return
    for package, version in versions.items():
        if version != expected:
            fault(f"package {package} has version {version}, the project {expected}")
    for root in roots:
        for page in sorted((root / "usr/share/man/man1").glob("*.1.gz")):
            if man_header_version(page) != f"isp {expected}":
                fault(f"{page.name}'s header names {man_header_version(page)!r}, not 'isp {expected}'")
        for log in (root / "usr/share/doc").glob("*/changelog.gz"):
            first = gzip.decompress(log.read_bytes()).decode().splitlines()[0]
            if f"({expected})" not in first:
                fault(f"{log.relative_to(root)} starts {first!r}, not with version {expected}")
    metainfo = roots[0] / METAINFO
    if metainfo.is_file():
        try:
            releases = [r.get("version") for r in ElementTree.parse(metainfo).getroot().iter("release")]
        except ElementTree.ParseError:
            releases = []
        if not releases or releases[0] != expected:
            fault(f"the metainfo's newest release is {releases[:1]}, not {expected}")


def check_program_versions(source_root, root, env):
    expected = project_version(source_root)
    isp, pack = root / "usr/bin/isp", root / "usr/bin/isp-pack"
    if isp.is_file():
        shown = run([str(isp), "--version"], env=env, timeout=60)
        if shown.stdout.strip() != f"isp {expected}":
            fault(f"isp --version says {shown.stdout.strip()!r}, not 'isp {expected}'")
    if pack.is_file():
        # Where isp-pack takes --version, it names the project's version.
        shown = run([str(pack), "--version"], env=env, timeout=60)
        if shown.returncode == 0 and expected not in shown.stdout:
            fault(f"isp-pack --version says {shown.stdout.strip()!r}, not {expected}")


def check_metainfo(root):
    path = root / METAINFO
    if not path.is_file():
        return
    try:
        component = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        fault(f"the metainfo does not parse: {error}")
        return
    if component.findtext("project_license") != "GPL-2.0-or-later":
        fault(f"the metainfo's project_license is {component.findtext('project_license')!r}")
    launchable = component.findtext("launchable") or ""
    if not (root / "usr/share/applications" / launchable).is_file():
        fault(f"the metainfo launches {launchable!r}, which the package does not install")
    if not shutil.which("appstreamcli"):
        fault("appstreamcli is not installed: the metainfo cannot be validated")
        return
    checked = run(["appstreamcli", "validate", "--no-net", "--no-color", str(path)], timeout=120)
    if checked.returncode != 0:
        fault(f"appstreamcli validate: {checked.stdout.strip()} {checked.stderr.strip()}")


BASH_COMPLETION = Path("/usr/share/bash-completion/bash_completion")
COMPLETION_PROBE = r'''
source "$BASH_COMPLETION_MAIN"
source "$ROOT/usr/share/bash-completion/completions/isp"
source "$ROOT/usr/share/bash-completion/completions/isp-pack"
try() {
  local function=$1 line=$2
  COMP_LINE=$line; COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "$line=> ${COMPREPLY[*]}"
}
complete -p isp isp-pack
try _isp "isp --js"
try _isp "isp "
try _isp "isp 7 "
try _isp_pack "isp-pack "
try _isp_pack "isp-pack seal x --"
try _isp_pack "isp-pack build x --family "
'''


def check_completion(root, work):
    folder = root / COMPLETIONS
    for name in ("isp", "isp-pack"):
        if not (folder / name).is_file():
            fault(f"no bash completion for {name}")
            return
    if not BASH_COMPLETION.is_file():
        fault(f"{BASH_COMPLETION} is missing (the bash-completion package): completion cannot be tried")
        return
    ports = work / "completion-ports"
    ports.mkdir(exist_ok=True)
    (ports / "COM7").symlink_to("/dev/null")
    env = {"PATH": f"{root / 'usr/bin'}:{os.environ['PATH']}", "ROOT": str(root), "ISP_COM_DIR": str(ports),
           "BASH_COMPLETION_MAIN": str(BASH_COMPLETION), "HOME": str(work), "QT_QPA_PLATFORM": "offscreen"}
    probe = run(["bash", "--norc", "--noprofile", "-c", COMPLETION_PROBE], env=env, timeout=120)
    answers = dict(line.split("=> ", 1) for line in probe.stdout.splitlines() if "=> " in line)
    if probe.returncode != 0 or probe.stderr.strip():
        fault(f"bash cannot load the completion: {probe.stderr.strip()[:300]}")
    wanted = {
        "isp --js": {"--json"},
        "isp ": {"7", "OVERWRITE"},
        "isp 7 ": {"AUTO", "FULLAUTO", "AUTODEFAULT", "FULLAUTODEFAULT"},
        "isp-pack ": {"build", "seal", "append", "list", "families"},
        "isp-pack seal x --": {"--family", "--out"},
        "isp-pack build x --family ": {"P448", "B256"},
    }
    for line, words in wanted.items():
        offered = set(answers.get(line, "").split())
        if not words <= offered:
            fault(f"completing {line!r} offers {sorted(offered)}, not {sorted(words - offered)}")


def elf_files(root):
    for path in sorted((root / "usr/bin").glob("*")):
        if path.is_file() and path.read_bytes()[:4] == b"\x7fELF":
            yield path


def check_hardening(root):
    for path in elf_files(root):
        dynamic = run(["readelf", "-d", "-W", str(path)]).stdout
        if not re.search(r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b", dynamic):
            fault(f"{path.name} is not linked with BIND_NOW (-z now)")
        if not re.search(r"\(FLAGS_1\).*\bPIE\b", dynamic):
            fault(f"{path.name} is not a position-independent executable")
        program = run(["readelf", "-l", "-W", str(path)]).stdout
        if "GNU_RELRO" not in program:
            fault(f"{path.name} has no read-only relocations (RELRO)")


def build_id(path):
    notes = run(["readelf", "-n", str(path)]).stdout
    match = re.search(r"Build ID:\s*([0-9a-f]+)", notes)
    return match.group(1) if match else None


def check_debug_symbols(root, debug_root, package):
    """Every program has its symbols in the debug package, under its build ID."""
    for path in elf_files(root):
        sections = run(["readelf", "-S", "-W", str(path)]).stdout
        if ".debug_info" in sections:
            fault(f"{path.name} in {package} is not stripped")
        ident = build_id(path)
        if not ident:
            fault(f"{path.name} has no build ID")
            continue
        debug = debug_root / "usr/lib/debug/.build-id" / ident[:2] / f"{ident[2:]}.debug"
        if not debug.is_file():
            fault(f"{package}'s debug package has no symbols for {path.name} ({ident})")
        elif ".debug_info" not in run(["readelf", "-S", "-W", str(debug)]).stdout:
            fault(f"the debug file of {path.name} holds no debug information")
