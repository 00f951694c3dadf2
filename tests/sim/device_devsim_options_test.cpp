// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of isp-devsim and the program files it reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devsim_options.h"
#include "sim/program_file.h"
#include "support/package_files.h"
#include "support/temp_dir.h"

namespace isp::sim {
namespace {

// Passes argument lists to ParseDevsimArguments and checks the DevsimSettings that come back:
// options for the simulated device, options for its front end, and an error text that stays empty
// on success. The first two tests follow accepted options into their fields, the third compares
// exact error texts. The last test hands byte vectors to ProgramFromBytes, then takes the same
// data through a temporary file and --program, so both ways in must agree. The tests share no
// state, and the parser's second argument is the alias directory.
TEST(DeviceDevsimOptionsTest, EveryOptionReachesTheDevice) {
  const DevsimSettings s = ParseDevsimArguments({"--type",
                                                 "29",
                                                 "--family",
                                                 "B64",
                                                 "--module",
                                                 "5.00",
                                                 "--id-form",
                                                 "V",
                                                 "--start",
                                                 "program",
                                                 "--entry",
                                                 "key-speed",
                                                 "--rate",
                                                 "115200",
                                                 "--parity",
                                                 "E",
                                                 "--firmware-rate",
                                                 "9600",
                                                 "--turnaround",
                                                 "16",
                                                 "--seed",
                                                 "42",
                                                 "--drop-rate",
                                                 "0.25",
                                                 "--lose-ack",
                                                 "3",
                                                 "--lose-ack",
                                                 "9",
                                                 "--ignore-page",
                                                 "30",
                                                 "--unplug-at-page",
                                                 "40",
                                                 "--silent-after-commands",
                                                 "100",
                                                 "--reply-delay",
                                                 "5",
                                                 "--blank-check-fails",
                                                 "--protected",
                                                 "--com",
                                                 "7"},
                                                "/tmp/aliases");
  // Stops here on a parse error, since the field checks below would only bury the real cause; the
  // streamed text shows it.
  ASSERT_TRUE(s.error.empty()) << s.error;
  const DeviceOptions& d = s.device;
  EXPECT_EQ(d.deviceType, 29);
  EXPECT_EQ(d.family, Family::B64);
  EXPECT_EQ(d.moduleVersion, "5.00");
  EXPECT_EQ(d.idReply, IdReplyForm::UpperV);
  EXPECT_EQ(d.start, StartMode::NormalFirmware);
  EXPECT_EQ(d.entry, EntryMode::KeySpeed);
  // --rate and --parity meet in one SerialSettings. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_EQ(d.bootLoaderSettings, (SerialSettings{115200, Parity::Even}));
  EXPECT_EQ(d.firmwareSettings.baud, 9600u);
  // --turnaround is given in milliseconds and kept in microseconds: 16 becomes 16'000.
  // --reply-delay below scales the same way, 5 to 5'000.
  EXPECT_EQ(s.frontEnd.turnaroundUs, 16'000u);
  EXPECT_EQ(d.faults.seed, 42u);
  EXPECT_DOUBLE_EQ(d.faults.dropSentBytes, 0.25);
  // A repeated --lose-ack adds to the list in the order given instead of replacing the earlier
  // value.
  EXPECT_EQ(d.faults.lostAcks, (std::vector<uint32_t>{3, 9}));
  EXPECT_EQ(d.faults.ignoredWritePages, std::vector<uint32_t>{30});
  EXPECT_EQ(d.faults.unplugAtPage, 40u);
  EXPECT_EQ(d.faults.silentAfterCommands, 100u);
  EXPECT_EQ(d.faults.replyDelayUs, 5'000u);
  EXPECT_TRUE(d.faults.blankCheckFails);
  EXPECT_TRUE(d.memoryProtected);
  // The directory comes from the parser's second argument, not from an option; --com supplies only
  // the number that ends the alias name.
  EXPECT_EQ(s.frontEnd.aliasDir, "/tmp/aliases");
  EXPECT_EQ(s.frontEnd.aliasName, "COM7");
  // Without --program the parse still succeeds and leaves the program empty.
  EXPECT_TRUE(d.program.empty());
}

// A command is named by its first byte: one character as it is, or a number.
TEST(DeviceDevsimOptionsTest, CommandFaultsNameTheirCommand) {
  const DevsimSettings s = ParseDevsimArguments(
      {"--flood-at-command", "W", "--silent-at-command", "149", "--unplug-at-command", "L", "--protection-stuck"},
      "/dev");
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.device.faults.floodAtCommand, 'W');
  // Three digits are read as a decimal number, so 149 is the byte 0x95, while the single letters
  // around it stand for their own character codes.
  EXPECT_EQ(s.device.faults.silentAtCommand, 149);
  EXPECT_EQ(s.device.faults.unplugAtCommand, 'L');
  EXPECT_TRUE(s.device.faults.protectionStuck);
  // 256 is one more than a byte holds, WX is neither a single character nor a number, and the
  // empty text names no byte at all. Each must be refused with the value quoted as typed.
  for (const std::string bad : {"256", "WX", ""}) {
    EXPECT_EQ(ParseDevsimArguments({"--flood-at-command", bad}, "/dev").error,
              "bad value \"" + bad + "\" for --flood-at-command");
  }
}

TEST(DeviceDevsimOptionsTest, BadCommandLinesSayWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The error texts are compared whole, so rewording a message in the parser means changing it
  // here too. 12x shows that digits followed by other characters are refused rather than cut to
  // 12, 1.5 lies above a rate of 1, and 0 and 257 are both refused as COM numbers. For an
  // unreadable program the path stands twice: once as the prefix, once inside the reason.
  const std::vector<Case> cases{
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--type"}, "--type needs a value"},
      {{"--type", "12x"}, "bad value \"12x\" for --type"},
      {{"--family", "Q12"}, "bad value \"Q12\" for --family"},
      {{"--parity", "X"}, "bad value \"X\" for --parity"},
      {{"--drop-rate", "1.5"}, "bad value \"1.5\" for --drop-rate"},
      {{"--com", "0"}, "bad value \"0\" for --com"},
      {{"--com", "257"}, "bad value \"257\" for --com"},
      {{"--program", "/nonexistent/file"}, "/nonexistent/file: cannot read /nonexistent/file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDevsimArguments(c.args, "/dev").error, c.error);
  }
  // Help is reported by its own flag, so a caller can tell it from a failed parse.
  EXPECT_TRUE(ParseDevsimArguments({"--help"}, "/dev").help);
}

TEST(DeviceDevsimOptionsTest, ProgramFilesAreDataImagesOrSealedContainers) {
  const SharedValues& values = BuiltInSharedValues();
  const std::vector<uint8_t> data = isp::test::MakePackageData(Family::B64, isp::test::Kind3(12));

  // No family is passed, so B64 has to be recognised from the data itself.
  ProgramFile plain = ProgramFromBytes(data, std::nullopt, values);
  EXPECT_EQ(plain.family, Family::B64);
  EXPECT_EQ(plain.data, data);

  // The container is opened on the way in: the result holds the bytes that were sealed, not the
  // container around them.
  ProgramFile sealed = ProgramFromBytes(isp::test::Seal(data), std::nullopt, values);
  ASSERT_TRUE(sealed.error.empty()) << sealed.error;
  EXPECT_EQ(sealed.family, Family::B64);
  EXPECT_EQ(sealed.data, data);

  std::vector<uint8_t> damaged = isp::test::Seal(data);
  // Flipping one bit inside the container is enough to make its check fail.
  damaged[100] ^= 1;
  EXPECT_EQ(ProgramFromBytes(damaged, std::nullopt, values).error,
            "container check does not match");

  // A short raw image needs its family named, and must fit the flash.
  EXPECT_FALSE(ProgramFromBytes(std::vector<uint8_t>(1000, 0), std::nullopt, values).error.empty());
  EXPECT_TRUE(ProgramFromBytes(std::vector<uint8_t>(1000, 0), Family::P224, values).error.empty());
  // 224 * 128 is 28'672 bytes, so this image is a single byte too long for P224.
  EXPECT_FALSE(
      ProgramFromBytes(std::vector<uint8_t>(224 * 128 + 1, 0), Family::P224, values).error.empty());

  // The directory object has to stay in scope until the parse below has read the file.
  isp::test::TempDir dir;
  const std::string path = (dir.path() / "b64.bin").string();
  isp::test::WriteBytes(path, isp::test::Seal(data));
  const DevsimSettings s = ParseDevsimArguments({"--program", path, "--type", "12"}, "/dev");
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.device.family, Family::B64);
  // The device receives the opened data, the same bytes ProgramFromBytes returned above, although
  // the file on disk is sealed.
  EXPECT_EQ(s.device.program, data);
}

}  // namespace
}  // namespace isp::sim
