// SPDX-License-Identifier: GPL-2.0-or-later
// The window tells the end of every Program command, not only of the run:
// the history keeps one record per press, with the image's fingerprint.

#include <gtest/gtest.h>

#include <QApplication>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/window_app.h"
#include "cycle/program_command.h"
#include "support/fake_link.h"
#include "support/package_files.h"

namespace isp::test {
namespace {

struct CycleCounter : RunObserver {
  void CycleStarted() override { ++started; }
  void CycleEnded(const CycleEnd& end) override { ends.push_back(end); }
  int started = 0;
  std::vector<CycleEnd> ends;
};

TEST(WindowCycleEvents, EachProgramCommandIsToldWithItsImageFingerprint) {
  TempDir dir;
  WriteExecutable(dir.File("isp"), {Seal(MakePackageData(Family::P448, Kind3(53, "1.01", "2026-10-01", "Build1"), 1))});
  const SharedValues values = BuiltInSharedValues();
  ManualClockHost host;
  FakeSerial prober{host};
  FakeSerial serial{host};
  std::ostringstream out, err;
  CycleCounter counter;
  const std::vector<std::string> args = {"7", "AUTO"};
  WindowAppSetup setup{values, PackageSources{dir.File("isp"), args, dir.File("no-marker")}, host, serial,
                       prober, true, out, err, &counter};
  setup.imageFingerprint = true;
  WindowApp app(std::move(setup));
  app.StartUp(ParseCommandLine(args));
  ASSERT_EQ(counter.started, 1);
  ASSERT_EQ(counter.ends.size(), 1u);
  EXPECT_EQ(counter.ends[0].exitCode, app.ExitCode());
  EXPECT_EQ(counter.ends[0].packageType, 53);
  EXPECT_EQ(counter.ends[0].imageSha256.size(), 64u);
  EXPECT_NE(counter.ends[0].packageVersion.find("1.01"), std::string::npos) << counter.ends[0].packageVersion;
  // A press of Program in the window is a cycle of its own.
  IprogramClick(app.tool);
  EXPECT_EQ(counter.started, 2);
  ASSERT_EQ(counter.ends.size(), 2u);
  EXPECT_EQ(counter.ends[1].imageSha256, counter.ends[0].imageSha256);
}

}  // namespace
}  // namespace isp::test
