#pragma once
// The tool with its window: every long-lived object of the process wired
// together, and the start-up up to the message loop.

#include <QObject>

#include <cstddef>
#include <iosfwd>
#include <memory>

#include "app/command_line.h"
#include "app/headless_ui.h"
#include "app/observed_operator.h"
#include "app/run_events.h"
#include "app/serial_trace.h"
#include "app/status_tee.h"
#include "common/shared_values.h"
#include "cycle/isp_context.h"
#include "cycle/tool.h"
#include "hid/hid_link.h"
#include "host/hid_bus.h"
#include "host/host.h"
#include "host/serial_device.h"
#include "link/link.h"
#include "host/linux/descriptor_watch.h"
#include "host/linux/linux_tcp_client.h"
#include "net/service_permission.h"
#include "ui/card_address_dialog.h"
#include "ui/list_choice_dialog.h"
#include "ui/main_window.h"
#include "ui/port_dialog.h"
#include "ui/qt_controls.h"
#include "ui/qt_operator.h"

namespace isp {

struct WindowAppSetup {
  const SharedValues& values;
  PackageSources sources;
  Host& host;
  SerialDevice& serial;   // the link's port
  SerialDevice& prober;   // opens the ports for the port dialog's scan
  bool headless = false;  // nobody sees the window: no dialogs, lines to `out`
  std::ostream& out;
  std::ostream& err;
  RunObserver* events = nullptr;          // told what happens in the run; null: nobody
  TracingSerialDevice* tracer = nullptr;  // the window's trace switch works this one
  DescriptorWatch* watch = nullptr;  // wakes the waits on the permission service's socket
  HidBus* hidBus = nullptr;  // the USB HID devices; none: no USB link
  ImageMemory* imageMemory = nullptr;  // the program image's memory; none: the heap's
  bool imageFingerprint = false;  // the end of a cycle tells the image's SHA-256 (for the history)
};

class WindowApp {
 public:
  explicit WindowApp(WindowAppSetup setup);
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;
  ~WindowApp();

  // Shows the window, loads the packages and, with a port on the command line,
  // runs the Program command once. True when the message loop is to run.
  bool StartUp(const CommandLine& commandLine);

  // Hands a step still waiting for its result to standard output (headless).
  void FlushStatusEcho();

  // Tells the observer how the run ended (after the message loop).
  void ReportEnd();

  int32_t ExitCode() const { return ctx.state.ExitCode; }

  TispFORM form;
  QtControls controls{form};
  TISP_RS portDialog;
  TISP_CH listDialog{&form};
  TISP_ADR addressDialog{&form};
  QtOperator windowOperator{&form, portDialog, listDialog, addressDialog};
  HeadlessOperator headlessOperator;
  RunObserver quietObserver;  // stands in when nobody observes
  RunObserver& events;
  StatusTee status;           // the panel as the cycle writes to it
  ObservedOperator observedOperator;
  IspContext ctx;
  Link link;
  LinuxTcpClient tcp;
  ServicePermission permission;
  std::unique_ptr<HidLink> hid;
  Tool tool;

 private:
  void AddTraceSwitch(TracingSerialDevice* tracer);
  void ReportCycle();

  bool headless_;
  bool wantsImageFingerprint_ = false;
  std::ostream& out_;
  std::string port_;  // the port of the command line
};

}  // namespace isp
