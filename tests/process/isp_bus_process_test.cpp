// SPDX-License-Identifier: GPL-2.0-or-later
// `isp 1 AUTO` against isp-devsim --bus: three expanders on one bus, one older
// than the package, one the same, one newer; the summary and the exit code.

#include "isp_cycle_fixture.h"

namespace isp::test {
namespace {

constexpr int kFirstBusType = 193;
constexpr int kLastBusType = 207;

TEST_F(IspCycleProcess, AutoUpdatesTheOlderExpanderOfABusAndSumsUp) {
  // The set carries every expander type, as a bus set must.
  std::vector<std::string> packages;
  for (int type = kFirstBusType; type <= kLastBusType; ++type) {
    std::string name = "t";
    name += std::to_string(type);
    packages.push_back(Package(name, type, "1.05", static_cast<char>('a' + type % 20)));
  }
  const std::string isp = PackedIsp(packages);
  const std::string older = Package("older", 195, "1.01", 'O');
  const std::string same = File("t196.dat");
  const std::string newer = Package("newer", 197, "1.09", 'N');

  SimulatedDevice bus({"--family", "B50", "--known-in", isp, "--com", "1", "--alias-dir", File("ports"),
                       "--bus", "0x005:195:" + older, "--bus", "0x010:196:" + same, "--bus",
                       "0x3FF:197:" + newer},
                      File("devsim.log"));
  ASSERT_TRUE(bus.Ready());

  const ProcessResult result = Isp(isp, "1 AUTO", 240);
  EXPECT_EQ(LastLine(result.out), "exit code 6") << result.out;
  EXPECT_EQ(result.status, 6);
  EXPECT_NE(result.out.find("0x0005: Expander 195 (STM32F100)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("updated"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("0x0010: Expander 196 (STM32F100)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("the same"), std::string::npos) << result.out;
  // The newer one was left out of the update, so it is not in the summary.
  EXPECT_EQ(result.out.find("0x03FF: Expander 197"), std::string::npos) << result.out;
  const std::string log = bus.Stop();
  EXPECT_NE(log.find("expander 5: "), std::string::npos) << log;
}

}  // namespace
}  // namespace isp::test
