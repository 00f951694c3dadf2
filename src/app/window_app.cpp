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

}  // namespace

WindowApp::WindowApp(WindowAppSetup setup)
    : portDialog(setup.prober, setup.host, &form),
      headlessOperator(setup.out, setup.err),
      events(setup.events != nullptr ? *setup.events : quietObserver),
      status(*form.Info1, events),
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
      out_(setup.out) {
  if (headless_) {
    // Nobody sees the window: the panel keeps its lines for the echo only.
    form.Info1->SetLookedAt(false);
    form.Info1->Grid().SetEchoSink([this](std::string_view line) { out_ << line << std::endl; });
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
  action->setChecked(tracer->Enabled());
  QObject::connect(action, &QAction::toggled, form.Info1, [tracer](bool on) { tracer->SetEnabled(on); });
  form.Info1->addAction(action);
  form.Info1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

WindowApp::~WindowApp() { form.AttachTool(nullptr); }

bool WindowApp::StartUp(const CommandLine& commandLine) {
  // Visible while the packages load.
  form.show();
  if (!headless_) form.repaint();
  QCoreApplication::processEvents();

  form.Iopen->hide();
  const StartupResult loaded = LoadPackagesAtStartup(ctx);
  if (headless_) PrintPackageListing(out_, ctx, ctx.loader.Caption);
  port_ = commandLine.portValid ? commandLine.portName : std::string();
  events.RunStarted(RunStart{std::string(ToolVersion()), port_, ModeWord(commandLine),
                             PackageLines(ctx.packageSet.PackageList), OneLineCaption(ctx.loader.Caption)});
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
      }
      link.SelectPort(commandLine.portName);
      IprogramClick(tool);
    }
    // The next Program command asks for the port again.
    link.SelectPort({});
  } else {
    AllDisable(tool, true);
    form.SetInputEnabled(true);  // so that the window can still be closed
    state.ExitCode = kExitNoPackage;
    if (commandLine.portValid && commandLine.AutoMode && commandLine.FullAuto) {
      controls.RequestTermination();
    }
  }
  return !controls.TerminationRequested();
}

void WindowApp::FlushStatusEcho() { form.Info1->Grid().FlushEcho(); }

void WindowApp::ReportEnd() {
  status.Flush();
  const CycleState& state = ctx.state;
  events.RunEnded(RunEnd{state.ExitCode, port_, state.ModuleDeviceType, state.DeviceHardwareType,
                         state.ModuleVersion, status.LastResultOf(kProgramInDeviceStep),
                         OneLineCaption(ctx.loader.Caption)});
}

}  // namespace isp
