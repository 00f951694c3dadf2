// The tool's entry: the window with its commands, or, without a screen, the
// same start-up with every status line on standard output. `isp --list` only
// reports the packages the tool carries, `isp --help` how to call it.

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dash_options.h"
#include "app/display_mode.h"
#include "app/exit_code.h"
#include "app/history_command.h"
#include "app/history_recorder.h"
#include "app/history_setup.h"
#include "app/headless_ui.h"
#include "app/json_events.h"
#include "app/log_file.h"
#include "app/run_log.h"
#include "app/serial_trace.h"
#include "app/tool_version.h"
#include "app/window_messages.h"
#include "app/package_listing.h"
#include "app/startup.h"
#include "app/usage_text.h"
#include "app/window_app.h"
#include "common/shared_values.h"
#include "cycle/isp_context.h"
#include "host/linux/huge_page_memory.h"
#include "host/linux/linux_hid_bus.h"
#include "host/linux/linux_serial_device.h"
#include "host/linux/serial_port_names.h"
#include "ui/headless_host.h"
#include "ui/qt_host.h"

namespace {

constexpr const char* kDefaultServiceMarker = "/etc/isp/test.cfg";
constexpr const char* kTraceVariable = "ISP_TRACE";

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

}  // namespace

int main(int argc, char** argv) {
  using namespace isp;
  const std::filesystem::path stateFolder = StateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  if (const HistoryCommand history = TakeHistoryCommand({argv + 1, argv + argc}); history.wanted) {
    if (!history.error.empty()) {
      std::cerr << "isp: " << history.error << " (isp --help tells the options)\n";
      return kExitUsage;
    }
    return RunHistoryCommand(history, stateFolder, std::cout, std::cerr);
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
  CommandLine commandLine = ParseCommandLine(args);
  const bool automatic = commandLine.AutoMode;
  // Only an automatic run takes a deadline: the window has Stop.
  if (options.deadlineFromOption && !automatic && !options.list) {
    std::cerr << "isp: --deadline needs an automatic run (a port number and a mode word)\n";
    return kExitUsage;
  }
  if (automatic) commandLine.deadlineSeconds = options.deadlineSeconds;
  // The event stream is for scripts: a window would wait for an operator.
  if (options.json && !automatic) {
    std::cerr << "isp: --json needs an automatic run (a port number and a mode word)\n";
    return kExitUsage;
  }
  JsonEventWriter jsonEvents(std::cout);
  std::string historyError;
  HistoryPlace historyPlace =
      ResolveHistoryPlace(stateFolder, options.historyUrl ? options.historyUrl->c_str() : nullptr, historyError);
  if (!historyError.empty()) {
    std::cerr << "isp: " << historyError << '\n';
    return kExitUsage;
  }

  SharedValuesResult values = ResolveSharedValues(std::getenv("ISP_SHARED_VALUES"));
  if (!values.values) {
    std::cerr << "isp: " << values.error << '\n';
    if (options.json) {
      RunEnd end;
      end.exitCode = kExitNoPackage;
      end.port = commandLine.portName;
      jsonEvents.RunEnded(end);
    } else if (automatic) {
      std::cout << ExitCodeLine(kExitNoPackage) << '\n';
    }
    return ProcessExitStatus(kExitNoPackage);
  }
  PackageSources sources{OwnExecutablePath(argv[0]), args,
                         EnvironmentOr("ISP_SERVICE_MARKER", kDefaultServiceMarker)};
  if (options.list) return ListPackages(*values.values, std::move(sources));

  DisplayChoice display = ChooseDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                        std::getenv("QT_QPA_PLATFORM"));
  if (options.json) display = DisplayChoice{true, true};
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
  const std::filesystem::path aliasDir = AliasDirFrom(std::getenv("ISP_COM_DIR"));
  LinuxSerialDevice serial(aliasDir);
  LinuxSerialDevice prober(aliasDir);
  if (display.headless) {
    headlessHost.emplace().WatchPort(&serial);
    host = &*headlessHost;
    watch = &*headlessHost;
  } else {
    windowHost.emplace().WatchPort(&serial);
    host = &*windowHost;
    watch = &*windowHost;
  }
  TracingSerialDevice tracer(serial, SecretByteStrings(*values.values));
  if (!stateFolder.empty()) tracer.SetFile(&traceFile);
  tracer.SetEnabled(TraceRequested(std::getenv(kTraceVariable)));

  LinuxHidBus hidBus(watch);
  HugePageMemory imageMemory;

  int32_t exitCode = kExitNoResult;
  {
    WindowApp app(WindowAppSetup{*values.values, std::move(sources), *host, tracer, prober,
                                 display.headless, lines, std::cerr, &events, &tracer, watch, &hidBus,
                                 &imageMemory, true});
    // Without a screen nobody could ever close the window: the run ends here.
    if (app.StartUp(commandLine) && !display.headless) QApplication::exec();
    app.FlushStatusEcho();
    app.ReportEnd();
    exitCode = app.ExitCode();
  }
  tracer.Flush();
  if (automatic && !options.json) std::cout << ExitCodeLine(exitCode) << std::endl;
  return ProcessExitStatus(exitCode);
}
