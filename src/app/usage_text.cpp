#include "app/usage_text.h"

namespace isp {

std::string_view UsageText() {
  return R"(Usage: isp [PORT [MODE]] [REG=...] [SetSN[=N]] [--deadline SECONDS] [--json]
           [--history-url URL]
       isp OVERWRITE
       isp --list
       isp --history [--json|--csv] [--serial N] [--type T] [--port P]
             [--since DATE] [--until DATE] [--result ok|failed|same]
             [--limit N] [--history-url URL]
       isp --help
       isp --version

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
  --history-url URL  send every cycle's record to a factory's PostgreSQL
                     server (postgresql://user@host:port/database) as well
  --history          list the recorded cycles, newest first (a table; with
                     --json JSON Lines, with --csv CSV); the filters take
                     one value each: --serial N, --type T, --port P,
                     --since DATE, --until DATE (YYYY-MM-DD or
                     YYYY-MM-DDTHH:MM[:SS], UTC), --result ok|failed|same,
                     --limit N; with --history-url the server's records
  --help             print this text and end
  --version          print the tool's release and end

The "--" options may stand anywhere on the line.

Environment:
  ISP_SHARED_VALUES  a file replacing the built-in shared values
  ISP_SERVICE_MARKER the service marker file (default /etc/isp/test.cfg)
  ISP_COM_DIR        the folder of the COMn links (default /dev)
  ISP_DEADLINE       the deadline in seconds when --deadline is not given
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
  64 the command line was refused (an unknown option, a bad deadline,
     --json without an automatic run)
isp --history ends with 0 when it listed, 1 when the history could not be
read, 64 when its command line was refused.
)";
}

}  // namespace isp
