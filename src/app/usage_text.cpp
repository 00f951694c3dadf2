// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/usage_text.h"

namespace isp {

std::string_view UsageText() {
  return R"(Usage: isp [PORT [MODE]] [REG=...] [SetSN[=N]] [--deadline SECONDS] [--json]
           [-q | -v] [--progress=WHEN] [--color=WHEN] [--history-url URL]
       isp OVERWRITE
       isp --list
       isp --port PATH|COMn MODE [--package N] [--check] ...
       isp --list-ports [--json]
       isp --history [--json|--csv] [--serial N] [--type T] [--port P]
             [--since DATE] [--until DATE] [--result ok|failed|same]
             [--limit N] [--history-url URL]
       isp --help | -h
       isp --version | -V

Updates the firmware of a connected device. Without a port number the window
opens for an operator; with a port number and a mode word the run is automatic
and ends with an exit code.

  PORT               1..256, the port COMn (a link in /dev or in ISP_COM_DIR)
  MODE               AUTO, FULLAUTO, AUTODEFAULT or FULLAUTODEFAULT (any case);
                     another word counts as AUTO
  REG=<16 hex>=      option registers to write; REG=W= REG=B= REG=G= REG=Y=
                     name a region
  SetSN, SetSN=N     write a serial number (the last word)
  OVERWRITE          service only: reuse the last chosen device type
  --list             print the packages the tool carries and end
  --deadline SECONDS an automatic run stops when SECONDS (1..86400) have
                     passed, as Stop would, and says what it was waiting for
  --json             an automatic run writes its events as JSON Lines on
                     standard output (one object per line, nothing else
                     there) and never opens a window
  --port PATH        the port as a device path (/dev/ttyUSB0,
                     /dev/serial/by-id/...) or a name COMn, in place of the
                     port number; the mode word then comes first
  --package N        an automatic run tries only package N (as --list
                     numbers them) instead of each in turn
  --check            an automatic run identifies the device, decides and
                     restarts it, writing nothing: 5 the same, 4 and
                     "needs update: <device> -> <package>" when it needs one
  --list-ports       print the serial ports (stable name, driver, USB
                     identity, access, holder) and the maker's USB devices;
                     with --json one object per line
  -q, --quiet        only a failing step, the closing lines and the exit code
  -v, --verbose      also the link's repeats, time-outs, line rates and key
                     exchanges, on standard error (never a key's bytes)
  --progress=WHEN    redraw the running step in place with its percent, pages,
                     rates and time: auto (on a terminal), always or never
  --color=WHEN       colour the results: auto (on a terminal, unless NO_COLOR
                     is set), always or never
  --history-url URL  send every cycle's record to a factory's PostgreSQL
                     server (postgresql://user@host:port/database) as well
  --history          list the recorded cycles, newest first (a table; with
                     --json JSON Lines, with --csv CSV); the filters take
                     one value each: --serial N, --type T, --port P,
                     --since DATE, --until DATE (YYYY-MM-DD or
                     YYYY-MM-DDTHH:MM[:SS], UTC), --result ok|failed|same,
                     --limit N; with --history-url the server's records
  -h, --help         print this text and end
  -V, --version      print the tool's release and end

The options may stand anywhere on the line. A failed automatic run says why
on standard error, in one line before "exit code N".

Environment:
  ISP_SHARED_VALUES  a file replacing the built-in shared values
  ISP_SERVICE_MARKER the service marker file (default /etc/isp/test.cfg)
  ISP_COM_DIR        the folder of the COMn links (default /dev)
  ISP_DEADLINE       the deadline in seconds when --deadline is not given
  ISP_LOCK_DIR       the folder of the ports' UUCP lock files (default
                     /run/lock, else /var/lock)
  NO_COLOR           set and not empty: no colour unless --color=always
  ISP_TRACE          1: also write the raw link trace (trace.log beside the
                     run log); shared values in it are masked
  XDG_STATE_HOME     the run log is $XDG_STATE_HOME/isp/isp.log (default
                     ~/.local/state/isp/isp.log), kept below 1 MiB with
                     three older files isp.log.1..3; the history of every
                     cycle that reached a device is
                     $XDG_STATE_HOME/isp/history.sqlite3
  ISP_HISTORY_URL    the factory's history server when --history-url is
                     not given

Exit codes of an automatic run (the last line printed is "exit code N", the
full value with the region letter in its second byte):
  0  no programming cycle has produced a result yet
  1  no firmware package is loaded
  2  the port could not be opened
  3  the device did not enter ISP mode (also: the deadline passed, or the
     port hung up, before the device was reached)
  4  the device was reached but not brought up to date (also: the deadline
     passed after the device was reached)
  5  the device already holds this program
  6  written and verified
  64 the command line was refused (an unknown option, a bad deadline or
     WHEN, --quiet with --verbose, --json without an automatic run)
     also: a mode word after no valid port without a screen, --check or
     --package outside an automatic run, --package beyond the last package

A stop signal (SIGINT, SIGTERM, SIGHUP) stops the run as Stop would: the
last line is "exit code N" as above. A second signal ends the program at
once with 128 + its number.

isp --history ends with 0 when it listed, 1 when the history could not be
read, 64 when its command line was refused.
)";
}

}  // namespace isp
