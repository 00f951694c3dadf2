// SPDX-License-Identifier: GPL-2.0-or-later
// The window's link trace switch (the status panel's menu) and what the
// wired tool tells an observer: the start with its packages and the end.

#include <gtest/gtest.h>

#include <QAction>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_app.h"
#include "support/fake_link.h"
#include "support/package_files.h"
#include "support/temp_dir.h"

namespace isp::test {
namespace {

// Runs the window program with a tracing device between it and the fake serial port, and checks
// the trace switch and the reports to an observer. TraceRig hands the same tracer to WindowApp
// both as its serial device and as the object the panel's menu action switches. StartAndEnd stores
// a copy of each report, so a test can count them and look inside afterwards.
class StartAndEnd : public RunObserver {
 public:
  void RunStarted(const RunStart& s) override { starts.push_back(s); }
  void RunEnded(const RunEnd& e) override { ends.push_back(e); }
  std::vector<RunStart> starts;
  std::vector<RunEnd> ends;
};

struct TraceRig {
  TraceRig() {
    WriteExecutable(dir.File("isp"), {Seal(MakePackageData(Family::P448, Kind3(53, "1.01", "2026-10-01", "Build1"), 1))});
    tracer.SetFile(&traceFile);
    app = std::make_unique<WindowApp>(WindowAppSetup{values, PackageSources{dir.File("isp"), {}, dir.File("no-marker")},
                                                     host, tracer, prober, false, out, err, &observer, &tracer});
  }
  TempDir dir;
  SharedValues values = BuiltInSharedValues();
  ManualClockHost host;
  FakeSerial prober{host};
  FakeSerial serial{host};
  std::ostringstream warnings;
  // Uses dir and warnings, so both must be declared above it. It also stands before the tracer,
  // which is given its address.
  LogFile traceFile{dir.path() / "trace.log", kTraceLimit, kTracesKept, warnings};
  TracingSerialDevice tracer{serial, {}};
  std::ostringstream out;
  std::ostringstream err;
  StartAndEnd observer;
  std::unique_ptr<WindowApp> app;
};

// Finds the action by object name, so its visible text may change freely. Returns null when the
// panel has no such action, which the caller must check.
QAction* TraceAction(WindowApp& app) {
  for (QAction* action : app.form.Info1->actions()) {
    if (action->objectName() == QStringLiteral("traceAction")) return action;
  }
  return nullptr;
}

TEST(WindowTrace, ThePanelMenuSwitchesTheTraceOnAndOff) {
  TraceRig rig;
  QAction* action = TraceAction(*rig.app);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(rig.app->form.Info1->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  const std::vector<uint8_t> bytes = {0x12, 0x34};
  ASSERT_TRUE(rig.tracer.Open("COM1", {}));
  // The same bytes are written three times, with the trace off, on and off again, so just the
  // middle write may reach the file.
  rig.tracer.Write(bytes);  // off: not traced
  // Triggering a checkable action flips its check mark, as a click in the menu does.
  action->trigger();
  EXPECT_TRUE(rig.tracer.Enabled());
  rig.tracer.Write(bytes);
  action->trigger();
  EXPECT_FALSE(rig.tracer.Enabled());
  rig.tracer.Write(bytes);
  std::ostringstream text;
  text << std::ifstream(rig.dir.path() / "trace.log").rdbuf();
  int traced = 0;
  // Counts every occurrence by searching on from one character past the last hit. The bytes 0x12
  // 0x34 appear in the trace as "12 34" after the arrow.
  for (auto at = text.str().find("-> 12 34"); at != std::string::npos; at = text.str().find("-> 12 34", at + 1)) ++traced;
  EXPECT_EQ(traced, 1) << text.str();
}

TEST(WindowTrace, TheObserverHearsTheStartWithThePackagesAndTheEnd) {
  TraceRig rig;
  rig.app->StartUp(ParseCommandLine({}));
  // Asserted before indexing, and exact: a start reported twice fails as well.
  ASSERT_EQ(rig.observer.starts.size(), 1u);
  EXPECT_EQ(rig.observer.starts[0].packages.size(), 1u);
  // No port was given on the command line, so the report carries an empty one.
  EXPECT_EQ(rig.observer.starts[0].port, "");
  EXPECT_FALSE(rig.observer.starts[0].version.empty());
  EXPECT_NE(rig.observer.starts[0].currentPackage.find("1.01"), std::string::npos)
      << rig.observer.starts[0].currentPackage;
  rig.app->ReportEnd();
  ASSERT_EQ(rig.observer.ends.size(), 1u);
  // The reported code must match what the program itself would return, whatever its value.
  EXPECT_EQ(rig.observer.ends[0].exitCode, rig.app->ExitCode());
  rig.app->form.close();
}

}  // namespace
}  // namespace isp::test
