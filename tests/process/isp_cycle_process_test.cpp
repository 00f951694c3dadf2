// SPDX-License-Identifier: GPL-2.0-or-later
// Whole programming cycles as a script runs them: `isp PORT MODE` against a
// device simulated on a pseudo-terminal (isp-devsim) aliased COM1, with the
// exit status and the printed exit code checked.

#include <gtest/gtest.h>

#include <string>

#include "process/isp_cycle_fixture.h"

namespace isp::test {
namespace {

TEST_F(IspCycleProcess, AutoUpdatesThenReportsTheSame) {
  const std::string newer = Package("new", 27, "1.12", 'N');
  const std::string isp = PackedIsp({newer});
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
  ASSERT_TRUE(device.Ready());

  const ProcessResult first = Isp(isp, "1 AUTO");
  EXPECT_EQ(first.status, 6) << first.out;
  EXPECT_EQ(LastLine(first.out), "exit code 6");
  EXPECT_NE(first.out.find("program successfully updated"), std::string::npos) << first.out;

  const ProcessResult second = Isp(isp, "1 AUTO");
  EXPECT_EQ(second.status, 5) << second.out;
  EXPECT_EQ(LastLine(second.out), "exit code 5");
  EXPECT_NE(second.out.find("the same"), std::string::npos) << second.out;
}

TEST_F(IspCycleProcess, TheSecondOfThreePackagesFitsAndNoneFitsEndsWithThree) {
  const std::string isp =
      PackedIsp({Package("a", 12, "1.12", 'A'), Package("b", 27, "1.12", 'B'), Package("c", 28, "1.12", 'C')});
  {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    ASSERT_TRUE(device.Ready());
    const ProcessResult result = Isp(isp, "1 AUTO");
    EXPECT_EQ(result.status, 6) << result.out;
    EXPECT_EQ(LastLine(result.out), "exit code 6");
  }
  {
    // A type 25 answers none of the three keys; FULLAUTO ends the program after the failure.
    SimulatedDevice device(Device(25, Package("other", 25, "1.10", 'X')));
    ASSERT_TRUE(device.Ready());
    const ProcessResult result = Isp(isp, "1 FULLAUTO");
    EXPECT_EQ(LastLine(result.out), "exit code 3") << result.out;
    EXPECT_EQ(result.status, 3);
  }
}

TEST_F(IspCycleProcess, WRegionGives22278) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O'), {"--module", "5.00", "--region", "W"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Isp(isp, "1 AUTO");
  EXPECT_EQ(LastLine(result.out), "exit code 22278") << result.out;
  EXPECT_EQ(result.status, 6);
}

TEST_F(IspCycleProcess, TheDirectBusConverterIsTriedAgainAt4800) {
  const std::string isp = PackedIsp({Package("new", 199, "2.20", 'N')});
  SimulatedDevice device(Device(199, Package("old", 199, "2.10", 'O')));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Isp(isp, "1 AUTO");
  EXPECT_EQ(LastLine(result.out), "exit code 6") << result.out;
  EXPECT_NE(result.out.find("Setting up RS 19200 bps"), std::string::npos) << result.out;
}

TEST_F(IspCycleProcess, ADeviceUnpluggedMidWriteIsNoSuccess) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O'), {"--unplug-at-page", "20"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Isp(isp, "1 FULLAUTO");
  EXPECT_EQ(LastLine(result.out), "exit code 4") << result.out;
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out.find("program successfully updated"), std::string::npos);
}

// Without a screen nobody could retry in the window: a failed automatic run
// ends with its result, AUTO as well as FULLAUTO.
TEST_F(IspCycleProcess, WithoutAScreenAFailedRunEndsWithItsResult) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  for (const char* mode : {"FULLAUTO", "AUTO"}) {
    const ProcessResult result = Isp(isp, std::string("7 ") + mode, 20);  // no COM7
    EXPECT_EQ(result.status, 2) << mode << "\n" << result.out;
    EXPECT_EQ(LastLine(result.out), "exit code 2") << mode;
  }
}

}  // namespace
}  // namespace isp::test
