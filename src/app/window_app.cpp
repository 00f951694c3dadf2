#include "app/window_app.h"

#include <QCoreApplication>

#include <ostream>

#include "app/package_listing.h"
#include "app/startup.h"
#include "cycle/command_enabling.h"
#include "cycle/program_command.h"

namespace isp {
namespace {

Operator& ChooseOperator(bool headless, Operator& window, Operator& terminal) {
  return headless ? terminal : window;
}

}  // namespace

WindowApp::WindowApp(WindowAppSetup setup)
    : portDialog(setup.prober, setup.host, &form),
      headlessOperator(setup.out, setup.err),
      ctx(setup.values, ChooseOperator(setup.headless, windowOperator, headlessOperator), controls,
          std::move(setup.sources)),
      link(ctx.state, setup.host, setup.serial, ctx.op, *form.Info1, setup.values, ctx.packageSet),
      hid(setup.hidBus != nullptr
              ? std::make_unique<HidLink>(*setup.hidBus, link, ctx.state, setup.values,
                                          ctx.packageSet, *form.Info1, controls)
              : nullptr),
      tool{ctx, link, setup.host, *form.Info1, permission, hid.get()},
      headless_(setup.headless),
      out_(setup.out) {
  if (headless_) {
    form.Info1->Grid().SetEchoSink([this](std::string_view line) { out_ << line << std::endl; });
  }
  form.AttachTool(&tool);
}

WindowApp::~WindowApp() { form.AttachTool(nullptr); }

bool WindowApp::StartUp(const CommandLine& commandLine) {
  // Visible while the packages load.
  form.show();
  form.repaint();
  QCoreApplication::processEvents();

  form.Iopen->hide();
  const StartupResult loaded = LoadPackagesAtStartup(ctx);
  if (headless_) PrintPackageListing(out_, ctx, ctx.loader.Caption);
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

}  // namespace isp
