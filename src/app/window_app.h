// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool with its window: every long-lived object of the process wired
// together, and the start-up up to the message loop.

#include <QObject>

#include <cstddef>
#include <iosfwd>
#include <memory>

#include "app/command_line.h"
#include "app/headless_ui.h"
#include "app/link_event_hub.h"
#include "app/output_options.h"
#include "app/observed_operator.h"
#include "app/run_events.h"
#include "app/serial_trace.h"
#include "app/status_tee.h"
#include "app/terminal_status.h"
#include "app/wire_meter.h"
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
  TerminalOutput terminal{};           // how the lines are written without a window
  WireMeter* wire = nullptr;           // counts the link's bytes, tells its rate changes
  std::function<std::size_t()> columns{};  // the terminal's width
  LinkObserver* linkObserver = nullptr;  // also told what the link does; null: nobody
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

  // Writes a step still waiting for its result to standard output (headless).
  void FlushStatusEcho();

  // Tells the observer how the run ended (after the message loop).
  void ReportEnd();

  int32_t ExitCode() const { return ctx.state.ExitCode; }

  // A stop signal came (its number): the run stops as Stop stops it, and the
  // program ends after it. Called at every look for events after the signal.
  void StopBySignal(int number);

  // The command line asked for what the packages cannot give (--package
  // beyond the last one); nothing ran, and standard error says why.
  bool CommandLineRefused() const { return refused_; }

  TispFORM form;
  QtControls controls{form};
  TISP_RS portDialog;
  TISP_CH listDialog{&form};
  TISP_ADR addressDialog{&form};
  QtOperator windowOperator{&form, portDialog, listDialog, addressDialog};
  HeadlessOperator headlessOperator;
  RunObserver quietObserver;  // stands in when nobody observes
  RunObserver& events;
  TerminalStatus terminal;    // the lines without a window, over the panel
  StatusTee status;           // the panel as the cycle writes to it
  ObservedOperator observedOperator;
  IspContext ctx;
  Link link;
  LinuxTcpClient tcp;
  ServicePermission permission;
  std::unique_ptr<HidLink> hid;
  Tool tool;
  LinkEventHub linkEvents;

 private:
  void AddTraceSwitch(TracingSerialDevice* tracer);
  void SayStopped();  // the line that a signal stopped the run, once
  void ReportCycle();

  bool headless_;
  bool wantsImageFingerprint_ = false;
  std::ostream& out_;
  Verbosity verbosity_;
  WireMeter* wire_;
  std::string port_;  // the port of the command line
  std::ostream& err_;
  int stopSignal_ = 0;  // the signal that stopped the run; 0: none
  bool stopSaid_ = false;
  bool refused_ = false;
};

}  // namespace isp
