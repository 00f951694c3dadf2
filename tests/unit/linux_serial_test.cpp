// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux serial port's pure parts: the terminal settings it asks for, the
// ports it lists, and where a port name leads.

#include <asm/termbits.h>  // the kernel's flag values, as the driver sees them
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/linux/serial_port_names.h"
#include "host/linux/terminal_settings.h"
#include "support/temp_dir.h"

// The kernel's B50 (50 bit/s) would hide Family::B50 from the test files
// built together with this one.
#undef B50

namespace isp {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct TermiosCase {
  SerialSettings settings;
  uint32_t parityBits;
};

class TermiosFlagsTest : public ::testing::TestWithParam<TermiosCase> {};

TEST_P(TermiosFlagsTest, RawEightBitsAnyRateGivenParity) {
  const TermiosCase& c = GetParam();
  const TermiosFlags flags = BuildTermiosFlags(c.settings);

  EXPECT_EQ(flags.cflag & (PARENB | PARODD), c.parityBits);
  EXPECT_EQ(flags.cflag & CSIZE, static_cast<uint32_t>(CS8));
  EXPECT_EQ(flags.cflag & CSTOPB, 0u) << "one stop bit";
  EXPECT_NE(flags.cflag & CLOCAL, 0u);
  EXPECT_NE(flags.cflag & CREAD, 0u);
  EXPECT_EQ(flags.cflag & CRTSCTS, 0u) << "no hardware flow control";
  EXPECT_EQ(flags.cflag & CBAUD, static_cast<uint32_t>(BOTHER)) << "the rate is given as a number";
  EXPECT_EQ(flags.cflag & CIBAUD, 0u) << "input rate follows the output rate";
  EXPECT_EQ(flags.ospeed, c.settings.baud);
  EXPECT_EQ(flags.ispeed, c.settings.baud);
  // Raw: no echo, no line editing, no signals, no translation, no software
  // flow control, no parity check that would turn bytes into zeros.
  EXPECT_EQ(flags.lflag, 0u);
  EXPECT_EQ(flags.iflag, 0u);
  EXPECT_EQ(flags.oflag, 0u);
  // A read waits for one byte, so on a non-blocking descriptor a read of 0
  // means the line hung up.
  EXPECT_EQ(flags.vmin, 1);
  EXPECT_EQ(flags.vtime, 0);
}

std::vector<TermiosCase> AllTermiosCases() {
  std::vector<TermiosCase> cases;
  const std::pair<Parity, uint32_t> parities[] = {
      {Parity::None, 0u}, {Parity::Even, PARENB}, {Parity::Odd, PARENB | PARODD}};
  for (const uint32_t baud : {6400u, 28800u, 115200u}) {
    for (const auto& [parity, bits] : parities) cases.push_back({{baud, parity}, bits});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndParities, TermiosFlagsTest, ::testing::ValuesIn(AllTermiosCases()));

class PortListingTest : public ::testing::Test {
 protected:
  PortListingTest() {
    fs::create_directories(sys());
    fs::create_directories(alias());
    fs::create_directories(temp.path() / "devices" / "usb");
    std::ofstream(temp.File("real-device")).put('x');
  }

  fs::path sys() const { return temp.path() / "sys-class-tty"; }
  fs::path alias() const { return temp.path() / "alias"; }

  // A /sys/class/tty entry, with or without the link to its hardware.
  void AddTty(const std::string& name, bool withDevice) {
    fs::create_directories(sys() / name);
    if (withDevice) fs::create_directory_symlink(temp.path() / "devices" / "usb", sys() / name / "device");
  }
  void AddAlias(const std::string& name, const fs::path& target) {
    fs::create_symlink(target, alias() / name);
  }

  test::TempDir temp;
};

TEST_F(PortListingTest, SystemPortsNeedTheirDeviceLinkAliasesMustLeadSomewhere) {
  AddTty("ttyUSB0", true);
  AddTty("ttyS1", true);
  AddTty("ttyS0", false);   // a legacy port the machine does not have
  AddTty("console", false);
  const fs::path target = temp.path() / "real-device";
  AddAlias("COM1", target);
  AddAlias("COM256", target);
  AddAlias("COM2", temp.path() / "unplugged");  // dangling: not there now
  AddAlias("COM0", target);
  AddAlias("COM257", target);
  AddAlias("COM01", target);
  AddAlias("COMX", target);
  AddAlias("ttyACM0", target);
  std::ofstream(alias() / "COM5").put('x');  // a plain file is no alias

  EXPECT_THAT(ListSerialPorts(sys(), alias()), ElementsAre("ttyS1", "ttyUSB0", "COM1", "COM256"));
}

TEST_F(PortListingTest, MissingFoldersListNothing) {
  EXPECT_THAT(ListSerialPorts(temp.path() / "no-sys", temp.path() / "no-alias"), IsEmpty());
}

TEST(ComAliasNumberTest, OnlyComOneToTwoHundredFiftySix) {
  const std::pair<const char*, int> cases[] = {
      {"COM1", 1},  {"COM9", 9},     {"COM10", 10}, {"COM256", 256}, {"COM257", 0},
      {"COM0", 0},  {"COM007", 0},   {"COM", 0},    {"com3", 0},     {"COM3a", 0},
      {"COM-1", 0}, {"COM99999", 0}, {"xCOM3", 0},  {"ttyS0", 0},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(ComAliasNumber(name).value_or(0), number) << name;
  }
}

TEST(ResolvePortPathTest, AliasesSystemNamesAbsolutePathsAndRefusals) {
  const fs::path aliasDir = "/tmp/aliases";
  const std::pair<const char*, const char*> cases[] = {
      {"COM7", "/tmp/aliases/COM7"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"pts/3", "/dev/pts/3"},
      {"/dev/pts/3", "/dev/pts/3"},
      {"COM300", "/dev/COM300"},  // no alias number: an ordinary device name
      {"", ""},
      {"../etc/passwd", ""},
      {"/dev/../etc/passwd", ""},
  };
  for (const auto& [name, path] : cases) {
    EXPECT_EQ(ResolvePortPath(name, aliasDir), fs::path(path)) << name;
  }
}

TEST(AliasDirFromTest, DevUnlessAFolderIsNamed) {
  EXPECT_EQ(AliasDirFrom(nullptr), fs::path("/dev"));
  EXPECT_EQ(AliasDirFrom(""), fs::path("/dev"));
  EXPECT_EQ(AliasDirFrom("/tmp/com"), fs::path("/tmp/com"));
}

}  // namespace
}  // namespace isp
