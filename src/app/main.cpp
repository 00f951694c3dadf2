// SPDX-License-Identifier: GPL-2.0-or-later
// The tool's entry: the window with its commands, or, without a screen, the
// same start-up with every status line on standard output. `isp --list` only
// reports the packages the tool carries, `isp --list-ports` the ports, `isp
// --help` how to call it. A stop signal becomes the operator's Stop.

#include <QApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/dash_options.h"
#include "app/display_mode.h"
#include "app/exit_code.h"
#include "app/failure_report.h"
#include "app/history_command.h"
#include "app/history_recorder.h"
#include "app/history_setup.h"
#include "app/headless_ui.h"
#include "app/json_events.h"
#include "app/log_file.h"
#include "app/option_checks.h"
#include "app/port_listing.h"
#include "app/run_log.h"
#include "app/serial_trace.h"
#include "app/signal_stop_host.h"
#include "app/tool_version.h"
#include "app/window_messages.h"
#include "app/package_listing.h"
#include "app/startup.h"
#include "app/terminal_size.h"
#include "app/wire_meter.h"
#include "app/usage_text.h"
#include "app/window_app.h"
#include "common/shared_values.h"
#include "cycle/isp_context.h"
#include "host/linux/huge_page_memory.h"
#include "host/linux/linux_hid_bus.h"
#include "host/linux/linux_serial_device.h"
#include "host/linux/port_inventory.h"
#include "host/linux/serial_port_names.h"
#include "host/linux/stop_signals.h"
#include "host/linux/uucp_lock.h"
#include "ui/headless_host.h"
#include "ui/qt_host.h"

namespace {

constexpr const char* kDefaultServiceMarker = "/etc/isp/test.cfg";
constexpr const char* kTraceVariable = "ISP_TRACE";
constexpr const char* kSysClassTty = "/sys/class/tty";

bool TraceRequested(const char* value) { return value != nullptr && std::string_view(value) == "1"; }

std::string EnvironmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string OwnExecutablePath(const char* argv0) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return path.string();
  return std::filesystem::absolute(argv0, ec).string();
}

// What the tool carries, without a window.
int ListPackages(const isp::SharedValues& values, isp::PackageSources sources) {
  using namespace isp;
  HeadlessOperator op(std::cout, std::cerr);
  HeadlessControls controls;
  HugePageMemory imageMemory;
  IspContext ctx(values, op, controls, std::move(sources), imageMemory);
  LoadPackagesAtStartup(ctx);
  PrintPackageListing(std::cout, ctx, controls.Caption());
  PrintPackageProblems(std::cerr, ctx);
  return ProcessExitStatus(ctx.state.ExitCode);
}

// The run the options and the words ask for; none, with the reason said,
// when they do not make one.
std::optional<isp::CommandLine> RunFromOptions(const isp::DashOptions& options, const std::vector<std::string>& args,
                                               const std::filesystem::path& aliasDir) {
  using namespace isp;
  const auto refuse = [](std::string_view problem) {
    std::cerr << "isp: " << problem << '\n';
    return std::nullopt;
  };
  CommandLine commandLine = ParseCommandLine(args);
  if (options.port) {
    const std::string problem = PortOptionProblem(*options.port, aliasDir, commandLine);
    if (!problem.empty()) return refuse(problem);
    commandLine = ParseCommandLineWithPort(args, *options.port);
  }
  const bool automatic = commandLine.AutoMode;
  if (const std::string problem = AutomaticOnlyProblem(options, commandLine, args); !problem.empty()) {
    return refuse(problem);
  }
  commandLine.checkOnly = options.check;
  commandLine.package = options.package;
  // Only an automatic run takes a deadline: the window has Stop.
  if (options.deadlineFromOption && !automatic && !options.list) {
    return refuse("--deadline needs an automatic run (a port number and a mode word)");
  }
  if (automatic) commandLine.deadlineSeconds = options.deadlineSeconds;
  // The event stream is for scripts: a window would wait for an operator.
  if (options.json && !automatic && !options.listPorts) {
    return refuse("--json needs an automatic run (a port number and a mode word)");
  }
  return commandLine;
}

// Without the shared values no package can be read: the run ends as one
// without a package, in the form its caller reads.
int EndWithoutSharedValues(const std::string& error, bool json, const isp::CommandLine& commandLine,
                           isp::JsonEventWriter& jsonEvents) {
  using namespace isp;
  std::cerr << "isp: " << error << '\n';
  if (json) {
    RunEnd end;
    end.exitCode = kExitNoPackage;
    end.port = commandLine.portName;
    jsonEvents.RunEnded(end);
  } else if (commandLine.AutoMode) {
    std::cout << ExitCodeLine(kExitNoPackage) << '\n';
  }
  return ProcessExitStatus(kExitNoPackage);
}

// isp --history: the recorded cycles, or why the listing was refused.
int ListHistory(const isp::HistoryCommand& history, const std::filesystem::path& stateFolder) {
  using namespace isp;
  if (!history.error.empty()) {
    std::cerr << "isp: " << history.error << " (isp --help tells the options)\n";
    return kExitUsage;
  }
  return RunHistoryCommand(history, stateFolder, std::cout, std::cerr);
}

// isp --list-ports: the serial ports and the maker's USB devices.
int ListPorts(const std::filesystem::path& aliasDir, uint16_t hidVendorId, bool json) {
  using namespace isp;
  const std::vector<SerialPortEntry> ports =
      ListSerialPortEntries({aliasDir, LockFolderFrom(std::getenv(kLockFolderVariable.data()))});
  const std::vector<HidDeviceEntry> hid = ListHidDevices(hidVendorId);
  if (json) {
    PrintPortListingJson(std::cout, ports, hid);
  } else {
    PrintPortListing(std::cout, ports, hid, hidVendorId);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace isp;
  const std::filesystem::path stateFolder = StateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  if (const HistoryCommand history = TakeHistoryCommand({argv + 1, argv + argc}); history.wanted) {
    return ListHistory(history, stateFolder);
  }
  const DashOptions options =
      TakeDashOptions({argv + 1, argv + argc}, std::getenv(kDeadlineVariable.data()));
  if (!options.error.empty()) {
    std::cerr << "isp: " << options.error << " (isp --help tells the options)\n";
    return kExitUsage;
  }
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  if (options.version) {
    std::cout << "isp " << ToolVersion() << '\n';
    return 0;
  }
  std::vector<std::string> args = options.args;
  const std::filesystem::path aliasDir = AliasDirFrom(std::getenv("ISP_COM_DIR"));
  const std::optional<CommandLine> run = RunFromOptions(options, args, aliasDir);
  if (!run) return kExitUsage;
  CommandLine commandLine = *run;
  const bool automatic = commandLine.AutoMode;
  JsonEventWriter jsonEvents(std::cout);
  std::string historyError;
  HistoryPlace historyPlace =
      ResolveHistoryPlace(stateFolder, options.historyUrl ? options.historyUrl->c_str() : nullptr, historyError);
  if (!historyError.empty()) {
    std::cerr << "isp: " << historyError << '\n';
    return kExitUsage;
  }

  SharedValuesResult values = ResolveSharedValues(std::getenv("ISP_SHARED_VALUES"));
  if (!values.values) return EndWithoutSharedValues(values.error, options.json, commandLine, jsonEvents);
  PackageSources sources{OwnExecutablePath(argv[0]), args,
                         EnvironmentOr("ISP_SERVICE_MARKER", kDefaultServiceMarker)};
  if (options.list) return ListPackages(*values.values, std::move(sources));
  if (options.listPorts) return ListPorts(aliasDir, values.values->hidVendorId, options.json);

  DisplayChoice display = ChooseDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                        std::getenv("QT_QPA_PLATFORM"));
  if (options.json) display = DisplayChoice{true, true};
  // Without a screen nobody would ever see what a stray mode word meant.
  if (const std::string problem = PortlessModeWordProblem(args, commandLine);
      display.headless && !options.list && !problem.empty()) {
    std::cerr << "isp: " << problem << '\n';
    return kExitUsage;
  }
  if (display.useOffscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without a window Qt's own event loop serves its occasional looks: it asks
  // the kernel less per look than GLib's.
  if (display.headless && qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  InstallQuietMessageFilter();
  QApplication application(argc, argv);

  // The run log and the link trace; neither can make the run fail.
  RunEventHub events;
  if (stateFolder.empty()) std::cerr << "isp: warning: neither XDG_STATE_HOME nor HOME names a folder; no run log\n";
  LogFile runLogFile(stateFolder / kRunLogName, kRunLogLimit, kRunLogsKept, std::cerr);
  LogFile traceFile(stateFolder / kTraceName, kTraceLimit, kTracesKept, std::cerr);
  RunLog runLog(runLogFile);
  if (!stateFolder.empty()) events.Attach(&runLog);
  // In JSON mode standard output carries the events alone.
  std::ostream discarded(nullptr);  // no buffer: everything written is dropped
  std::ostream& lines = options.json ? discarded : std::cout;
  if (options.json) events.Attach(&jsonEvents);
  // The history of every cycle that reached a device; like the log, it can
  // cost a warning but never the run.
  RunHistory runHistory(std::move(historyPlace), std::cerr);
  HistoryRecorder historyRecorder(HistoryRecorderSetup{
      StationName(), UserName(), UtcTimestamp,
      [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      },
      NewRecordId, [&runHistory](const HistoryRecord& record) { runHistory.Keep(record); }});
  events.Attach(&historyRecorder);

  // With a window the waits sleep in Qt's loop, which paints it; without one
  // they poll the port directly and Qt's events are looked for now and then.
  std::optional<QtHost> windowHost;
  std::optional<HeadlessHost> headlessHost;
  Host* host = nullptr;
  DescriptorWatch* watch = nullptr;
  const std::filesystem::path lockDir = LockFolderFrom(std::getenv(kLockFolderVariable.data()));
  LinuxSerialDevice serial(aliasDir, kSysClassTty, lockDir);
  LinuxSerialDevice prober(aliasDir, kSysClassTty, lockDir);
  if (display.headless) {
    headlessHost.emplace().WatchPort(&serial);
    host = &*headlessHost;
    watch = &*headlessHost;
  } else {
    windowHost.emplace().WatchPort(&serial);
    host = &*windowHost;
    watch = &*windowHost;
  }
  // A stop signal stops the run as Stop would; the app is told at every look.
  StopSignals stopSignals;
  WindowApp* signalled = nullptr;
  SignalStopHost signalHost(*host, stopSignals, display.headless ? watch : nullptr, [&signalled](int number) {
    if (signalled != nullptr) signalled->StopBySignal(number);
  });
  // The window's loop runs between cycles too: its own notifier wakes it.
  std::optional<QSocketNotifier> signalNotifier;
  if (!display.headless && stopSignals.Descriptor() >= 0) {
    signalNotifier.emplace(stopSignals.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&*signalNotifier, &QSocketNotifier::activated, [&signalHost, watch] {
      signalHost.Look();
      watch->Wake();
    });
  }
  TracingSerialDevice tracer(serial, SecretByteStrings(*values.values));
  if (!stateFolder.empty()) tracer.SetFile(&traceFile);
  tracer.SetEnabled(TraceRequested(std::getenv(kTraceVariable)));
  WireMeter wire(tracer);
  // Colour and the live line only where a person reads standard output.
  TerminalOutput terminal = ResolveTerminalOutput(
      options.output, TerminalFacts{StandardOutputIsTerminal(), std::getenv("NO_COLOR"), std::getenv("TERM")});
  if (options.json) terminal = TerminalOutput{false, false, options.output.verbosity};
  FailureReport failure(std::cerr);
  if (automatic) events.Attach(&failure);

  LinuxHidBus hidBus(watch);
  HugePageMemory imageMemory;

  int32_t exitCode = kExitNoResult;
  {
    WindowApp app(WindowAppSetup{*values.values, std::move(sources), signalHost, wire, prober,
                                 display.headless, lines, std::cerr, &events, &tracer, watch, &hidBus,
                                 &imageMemory, terminal, &wire, StandardOutputColumns,
                                 automatic ? &failure : nullptr, true});
    signalled = &app;
    // Without a screen nobody could ever close the window: the run ends here.
    const bool loop = app.StartUp(commandLine);
    if (app.CommandLineRefused()) return kExitUsage;
    // A signal during the start-up ends the program before its loop.
    if (loop && !display.headless && stopSignals.First() == 0) QApplication::exec();
    signalled = nullptr;
    app.FlushStatusEcho();
    app.ReportEnd();
    exitCode = app.ExitCode();
  }
  tracer.Flush();
  if (automatic && !options.json) std::cout << ExitCodeLine(exitCode) << std::endl;
  return ProcessExitStatus(exitCode);
}
