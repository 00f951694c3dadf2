// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/window_app.h"

#include <QAction>
#include <QCoreApplication>

#include <ostream>

#include "app/package_listing.h"
#include "app/startup.h"
#include "app/tool_version.h"
#include "app/image_digest.h"
#include "link/device_sets.h"
#include "packages/identity_block.h"
#include "packages/language_table.h"
#include "cycle/command_enabling.h"
#include "cycle/program_command.h"
#include "host/linux/stop_signals.h"
#include "net/endpoint_file.h"

namespace isp {
namespace {

Operator& ChooseOperator(bool headless, Operator& window, Operator& terminal) {
  return headless ? terminal : window;
}

// The panel's line that shows the program the device held.
constexpr std::string_view kProgramInDeviceStep = "Program version in hardware";

// The mode word as the run took it; empty without an automatic run.
std::string ModeWord(const CommandLine& commandLine) {
  if (!commandLine.AutoMode) return {};
  std::string word = commandLine.FullAuto ? "FULLAUTO" : "AUTO";
  if (commandLine.RestoreDefaults) word += "DEFAULT";
  return word;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The package caption holds the device and the version on two lines.
std::string OneLineCaption(std::string_view caption) {
  std::string line;
  for (;;) {
    // The last line has no break: end is npos and substr takes the rest. "Device A\r\n 1.10" gives
    // "Device A / 1.10".
    const std::size_t end = caption.find("\r\n");
    if (!line.empty()) line += " / ";
    line += Trimmed(caption.substr(0, end));
    if (end == std::string_view::npos) return line;
    caption.remove_prefix(end + 2);
  }
}

std::vector<std::string> PackageLines(const std::vector<std::string>& list) {
  std::vector<std::string> lines;
  for (const std::string& line : list) lines.push_back(Trimmed(line));
  return lines;
}

// The step figures' time and the wire's bytes.
MeterSources MeterOf(Host& host, const WireMeter* wire) {
  return MeterSources{[&host] { return host.TickCount(); },
                      [wire] { return wire != nullptr ? wire->Bytes() : uint64_t{0}; }};
}

}  // namespace

WindowApp::WindowApp(WindowAppSetup setup)
    : portDialog(setup.prober, setup.host, &form),
      headlessOperator(setup.out, setup.err),
      events(setup.events != nullptr ? *setup.events : quietObserver),
      terminal(*form.Info1, TerminalSetup{setup.out, setup.err, setup.headless, setup.terminal,
                                          MeterOf(setup.host, setup.wire), setup.columns}),
      status(terminal, events, MeterOf(setup.host, setup.wire)),
      observedOperator(ChooseOperator(setup.headless, windowOperator, headlessOperator), events),
      ctx(setup.values, observedOperator, controls, std::move(setup.sources),
          setup.imageMemory != nullptr ? *setup.imageMemory : HeapImageMemory()),
      link(ctx.state, setup.host, setup.serial, ctx.op, status, setup.values, ctx.packageSet),
      tcp(setup.watch),
      permission(ctx.state, setup.values, setup.host, status, tcp, EndpointFileBeside(ctx.sources.executablePath),
                 ReleaseLinkSteps{[this] { link.PumpStep(); }, [this] { link.KeyExchange(); }}),
      hid(setup.hidBus != nullptr
              ? std::make_unique<HidLink>(*setup.hidBus, link, ctx.state, setup.values,
                                          ctx.packageSet, status, controls)
              : nullptr),
      tool{ctx, link, setup.host, status, permission, hid.get()},
      headless_(setup.headless),
      wantsImageFingerprint_(setup.imageFingerprint),
      out_(setup.out),
      verbosity_(setup.terminal.verbosity),
      wire_(setup.wire),
      err_(setup.err) {
  // Nobody sees the window: the terminal gets the lines.
  if (headless_) form.Info1->SetLookedAt(false);
  linkEvents.Attach(&terminal);
  linkEvents.Attach(setup.linkObserver);
  link.SetObserver(&linkEvents);
  if (wire_ != nullptr) {
    wire_->SetRateListener([this](const SerialSettings& settings) { terminal.RateChanged(settings); });
  }
  form.AttachTool(&tool);
  AddTraceSwitch(setup.tracer);
  tool.programStarted = [this] { events.CycleStarted(); };
  tool.programEnded = [this] { ReportCycle(); };
}

void WindowApp::ReportCycle() {
  status.Flush();
  const CycleState& state = ctx.state;
  CycleEnd end;
  end.exitCode = state.ExitCode;
  end.port = link.SelectedPort();
  if (IsHidType(state.DeviceType) && hid != nullptr && !hid->CurrentName().empty()) end.port = "USB " + hid->CurrentName();
  end.deviceType = state.ModuleDeviceType;
  end.hardwareType = state.DeviceHardwareType;
  end.moduleVersion = state.ModuleVersion;
  end.regionCode = state.RegionCode;
  end.packageIndex = state.PackageIndex;
  end.packageType = state.DeviceType;
  end.packageVersion = VersionText(state.FileVersion);
  end.packageLanguage = std::string(LanguageName(state.FileLanguage));
  // Only a cycle the history keeps pays for the image's fingerprint.
  if (wantsImageFingerprint_ && state.ProcessorFamily) {
    const FamilyInfo& family = GetFamilyInfo(*state.ProcessorFamily);
    end.imageSha256 = Sha256Hex(std::span<const uint8_t>(ctx.image.data(), family.dataLength));
  }
  events.CycleEnded(end);
}

void WindowApp::AddTraceSwitch(TracingSerialDevice* tracer) {
  if (tracer == nullptr) return;
  // The window has no menu bar: the switch is in the status panel's menu.
  auto* action = new QAction(QStringLiteral("&Trace the link (trace.log)"), form.Info1);
  action->setObjectName(QStringLiteral("traceAction"));
  action->setCheckable(true);
  // Set before the connection is made, so showing the present state does not call SetEnabled.
  action->setChecked(tracer->Enabled());
  // The action belongs to the panel and holds a bare pointer, so the tracer must outlive its use
  // there.
  QObject::connect(action, &QAction::toggled, form.Info1, [tracer](bool on) { tracer->SetEnabled(on); });
  form.Info1->addAction(action);
  form.Info1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

WindowApp::~WindowApp() {
  if (wire_ != nullptr) wire_->SetRateListener({});
  form.AttachTool(nullptr);
}

bool WindowApp::StartUp(const CommandLine& commandLine) {
  // Visible while the packages load.
  form.show();
  if (!headless_) form.repaint();
  QCoreApplication::processEvents();

  form.Iopen->hide();
  const StartupResult loaded = LoadPackagesAtStartup(ctx, commandLine.portValid && commandLine.AutoMode);
  if (headless_ && verbosity_ != Verbosity::Quiet) PrintPackageListing(out_, ctx, ctx.loader.Caption);
  port_ = commandLine.portValid ? commandLine.portName : std::string();
  if (commandLine.package && loaded.packageLoaded && *commandLine.package > ctx.packageSet.PackageList.size()) {
    err_ << "isp: --package " << *commandLine.package << ": the tool carries "
         << ctx.packageSet.PackageList.size() << " package(s) (isp --list numbers them)\n";
    refused_ = true;
    return false;
  }
  events.RunStarted(RunStart{std::string(ToolVersion()), port_, ModeWord(commandLine),
                             PackageLines(ctx.packageSet.PackageList), OneLineCaption(ctx.loader.Caption),
                             commandLine.AutoMode && commandLine.checkOnly});
  if (loaded.endProgram) {
    controls.RequestTermination();
    return false;
  }

  CycleState& state = ctx.state;
  if (loaded.packageLoaded) {
    AllEnable(tool, false);
    if (commandLine.portValid) {
      if (commandLine.AutoMode) {
        form.SetInputEnabled(false);
        state.AutoMode = true;
        state.FullAuto = commandLine.FullAuto;
        state.RestoreDefaults = commandLine.RestoreDefaults;
        if (commandLine.deadlineSeconds) link.ArmDeadline(*commandLine.deadlineSeconds);
        state.CheckOnly = commandLine.checkOnly;
        if (commandLine.package) state.ChosenPackage = static_cast<int16_t>(*commandLine.package);
      }
      link.SelectPort(commandLine.portName);
      IprogramClick(tool);
      SayStopped();
      // The operator's next Program command tries the packages as usual.
      if (commandLine.package) state.ChosenPackage = 0;
      state.CheckOnly = false;
      // A run a signal stopped after the device was reached did not leave it
      // untouched: "did not enter ISP mode" would not be true.
      if (stopSignal_ != 0 && state.IspReached && ExitResultClass(state.ExitCode) == kExitNoIsp) {
        state.ExitCode = kExitNotUpdated;
      }
    }
    // The next Program command asks for the port again.
    link.SelectPort({});
  } else {
    AllDisable(tool, true);
    form.SetInputEnabled(true);  // so that the window can still be closed
    if (ctx.packageSet.PackageList.empty() && ctx.loader.Caption.empty()) form.ShowNoPackages();
    state.ExitCode = kExitNoPackage;
    if (commandLine.portValid && commandLine.AutoMode && commandLine.FullAuto) {
      controls.RequestTermination();
    }
  }
  return !controls.TerminationRequested();
}

void WindowApp::StopBySignal(int number) {
  if (stopSignal_ == 0) stopSignal_ = number;
  CycleState& state = ctx.state;
  state.Countdown = 0;
  state.StopRequest = true;
  state.UserStop = true;
  if (!controls.TerminationRequested()) controls.RequestTermination();
}

void WindowApp::SayStopped() {
  // After the run, not when the signal came: a line added in the middle of a
  // step would take the results the step still writes.
  if (stopSignal_ == 0 || stopSaid_) return;
  stopSaid_ = true;
  status.Add("Stopped by " + SignalName(stopSignal_));
}

void WindowApp::FlushStatusEcho() { terminal.Flush(); }

void WindowApp::ReportEnd() {
  SayStopped();
  status.Flush();
  const CycleState& state = ctx.state;
  RunEnd end{state.ExitCode, port_, state.ModuleDeviceType, state.DeviceHardwareType,
             state.ModuleVersion, status.LastResultOf(kProgramInDeviceStep),
             OneLineCaption(ctx.loader.Caption)};
  if (!state.NeedsUpdateTo.empty()) end.needsUpdate = std::make_pair(state.NeedsUpdateFrom, state.NeedsUpdateTo);
  events.RunEnded(end);
}

}  // namespace isp
