// SPDX-License-Identifier: GPL-2.0-or-later
// The factory operations end to end: `isp` guarded by isp-permitd on
// loopback, against isp-devsim. The station listens on a port of its own; the
// tool learns it from a shared-values file naming that port (queries) or from
// the endpoint file beside the executable (language releases).

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "common/shared_values.h"
#include "process/isp_cycle_fixture.h"
#include "process/permit_station.h"

namespace isp::test {
namespace {

// Each test starts a PermitStation that grants or refuses, a simulated device and a packed isp,
// runs the tool through Factory and then compares three views: the tool's output, its exit code
// line and the station's log.
class IspPermissionProcess : public IspCycleProcess {
 protected:
  // `isp ARGS` with the service marker present and the station as the default service.
  ProcessResult Factory(const std::string& isp, const PermitStation& station, const std::string& args,
                        int seconds = 120) {
    // The real shared values are kept and only the service port is replaced, so the tool and the
    // station still agree on everything else. The port is known only once the station runs, which
    // is why the file is written anew for each call.
    nlohmann::json values;
    std::ifstream(std::string(ISP_SOURCE_DIR) + "/config/shared-values.json") >> values;
    values["service"]["port"] = station.Port();
    std::ofstream(File("values.json")) << values.dump();
    // The marker holds exactly the built-in text with no line ending. The temporary stream closes
    // at the end of the statement, so the file is complete before isp starts.
    std::ofstream(File("marker"), std::ios::binary) << BuiltInSharedValues().serviceMarkerText;
    return RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR=" + Quote(File("ports")) +
                    " ISP_SHARED_VALUES=" + Quote(File("values.json")) + " ISP_SERVICE_MARKER=" +
                    Quote(File("marker")) + " timeout " + std::to_string(seconds) + " " + Quote(isp) + " " + args);
  }
};

TEST_F(IspPermissionProcess, SerialNumberWrittenWhenGranted) {
  PermitStation station({"--grant", "all"});
  ASSERT_GT(station.Port(), 0);
  const std::string isp = PackedIsp({Package("new", 118, "2.10", 'N')});
  // The device begins with serial number 1001, so "SN = 70000" in the output can only come from
  // the write.
  SimulatedDevice device(Device(118, Package("old", 118, "2.05", 'O'), {"--serial", "1001"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Factory(isp, station, "1 AUTO SetSN=70000");
  EXPECT_EQ(LastLine(result.out), "exit code 6") << result.out;
  EXPECT_NE(result.out.find("Writing serial number"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("SN = 70000"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Checking LANGUAGE SERVER"), std::string::npos) << result.out;
  // Stop() comes after the tool has finished, so the log it returns covers the whole exchange.
  const std::string log = station.Stop();
  EXPECT_EQ(Occurrences(log, "query granted"), 1) << log;
}

TEST_F(IspPermissionProcess, SerialNumberOnlyReadWhenRefused) {
  PermitStation station({"--grant", "none"});
  ASSERT_GT(station.Port(), 0);
  const std::string isp = PackedIsp({Package("new", 118, "2.10", 'N')});
  SimulatedDevice device(Device(118, Package("old", 118, "2.05", 'O'), {"--serial", "1001"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Factory(isp, station, "1 AUTO SetSN=70000");
  // A refused serial number does not stop the update: the program is still written and the run
  // ends with 6, while the number is merely read back as 1001.
  EXPECT_EQ(LastLine(result.out), "exit code 6") << result.out;
  EXPECT_EQ(result.out.find("Writing serial number"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("SN = 1001"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Checking LANGUAGE SERVER"), std::string::npos) << result.out;
  const std::string log = station.Stop();
  // One refused request leaves five entries, so the tool asks five times before it gives up. The
  // region and language tests below expect the same count.
  EXPECT_EQ(Occurrences(log, "query refused"), 5) << log;
  EXPECT_EQ(Occurrences(log, "granted"), 0) << log;
}

TEST_F(IspPermissionProcess, RegionWrittenWhenGranted) {
  PermitStation station({"--grant", "all"});
  ASSERT_GT(station.Port(), 0);
  const std::string isp = PackedIsp({Package("new", 19, "6.20", 'N')});
  SimulatedDevice device(Device(19, Package("old", 19, "6.16", 'O'), {"--module", "5.00", "--region", "W"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Factory(isp, station, "1 AUTO REG=B=");
  // 'B' * 256 + 6: the device reports the region written.
  EXPECT_EQ(LastLine(result.out), "exit code 16902") << result.out;
  const std::string log = station.Stop();
  EXPECT_GE(Occurrences(log, "query granted"), 1) << log;
}

TEST_F(IspPermissionProcess, RegionRefusedEndsWithUnknownParameter) {
  PermitStation station({"--grant", "none"});
  ASSERT_GT(station.Port(), 0);
  const std::string isp = PackedIsp({Package("new", 19, "6.20", 'N')});
  SimulatedDevice device(Device(19, Package("old", 19, "6.16", 'O'), {"--module", "5.00", "--region", "W"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Factory(isp, station, "1 AUTO REG=B=");
  // Without the permission the tool treats the parameter as if it did not know it, and unlike a
  // refused serial number this ends the run.
  EXPECT_NE(result.out.find("Unknown parameter: REG=B="), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Programming"), std::string::npos) << result.out;
  // The pass ends before anything is written: the device is sent back to its program.
  EXPECT_EQ(LastLine(result.out), "exit code 3") << result.out;
  // 3 fits into the 8 bits of a process status, so here the printed code and the real one can both
  // be checked.
  EXPECT_EQ(result.status, 3);
  const std::string log = station.Stop();
  EXPECT_EQ(Occurrences(log, "query refused"), 5) << log;
}

TEST_F(IspPermissionProcess, LanguageConflictReleasedThroughTheEndpointFile) {
  PermitStation station({"--grant", "all"});
  ASSERT_GT(station.Port(), 0);
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N', " --kind 5 --language 2")});
  const std::string endpoint = "127.0.0.1:" + std::to_string(station.Port());
  // This file ends its line with CR and LF, the one in the refused case with LF alone; the tool
  // has to find the station with either.
  std::ofstream(File("ISS.txt")) << endpoint << "\r\n";
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O', " --kind 5 --language 1")));
  ASSERT_TRUE(device.Ready());
  // The default service names a port nobody listens on: only the file leads to the station.
  PermitStation nobody({"--grant", "none"});
  // The default service is the second station, which grants nothing. Exit code 6 therefore shows
  // that the release came from the station named in the endpoint file.
  const ProcessResult result = Factory(isp, nobody, "1 AUTO");
  EXPECT_NE(result.out.find("Connecting to " + endpoint), std::string::npos) << result.out;
  EXPECT_EQ(LastLine(result.out), "exit code 6") << result.out;
  const std::string log = station.Stop();
  EXPECT_EQ(Occurrences(log, "release \""), 1) << log;
  // Together with the line before, this shows that a single release was asked for and granted,
  // with no further query.
  EXPECT_EQ(Occurrences(log, "granted"), 1) << log;
}

TEST_F(IspPermissionProcess, LanguageConflictRefused) {
  PermitStation station({"--grant", "none"});
  ASSERT_GT(station.Port(), 0);
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N', " --kind 5 --language 2")});
  // Here the endpoint file and the default service both name the same refusing station, so its log
  // holds the refusals from either route.
  std::ofstream(File("ISS.txt")) << "127.0.0.1:" << station.Port() << "\n";
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O', " --kind 5 --language 1")));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Factory(isp, station, "1 AUTO");
  EXPECT_NE(result.out.find("Language versions conflict !!!"), std::string::npos) << result.out;
  // The languages differ, 1 on the device and 2 in the package, and with no release the run ends
  // with 4 instead of updating.
  EXPECT_EQ(LastLine(result.out), "exit code 4") << result.out;
  const std::string log = station.Stop();
  EXPECT_EQ(Occurrences(log, "refused"), 5) << log;
}

}  // namespace
}  // namespace isp::test
