// SPDX-License-Identifier: GPL-2.0-or-later
// Why a port did not open, in words an operator acts on, and what the system
// tells of a port (its stable name, its adapter).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "host/linux/linux_serial_device.h"
#include "host/linux/port_diagnosis.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

// Tests the texts that explain a serial port to an operator: why opening failed, which process
// holds it and which adapter it belongs to. OpenProblemText turns a name, a path and an errno
// value into a sentence, and LinuxSerialDevice offers such a sentence through OpenProblem after a
// failed Open. The tests use ordinary files, links and made-up system folders in a temporary
// directory, so no serial hardware is needed. Where the result depends on the user's rights or
// groups, the test is skipped.
struct ProblemCase {
  int error;
  std::string start;
};

TEST(OpenProblemText, EachErrorSaysWhatKindOfProblemItIs) {
  test::TempDir dir;
  const std::string device = dir.Write("ttyFAKE", {});
  // The same ordinary file serves all cases, so the kind of problem comes from the error number
  // passed in. EIO has no wording of its own and starts with the device path instead.
  for (const ProblemCase& c : {ProblemCase{ENOENT, "missing: "}, ProblemCase{ENXIO, "missing: "},
                               ProblemCase{EBUSY, "busy: "}, ProblemCase{EACCES, "permission denied: "},
                               ProblemCase{ENOTTY, "not a terminal: "}, ProblemCase{EIO, device + ": "}}) {
    EXPECT_TRUE(OpenProblemText("COM3", device, c.error).starts_with(c.start))
        << c.error << ": " << OpenProblemText("COM3", device, c.error);
  }
}

TEST(OpenProblemText, ADanglingAliasNamesWhereItLeads) {
  test::TempDir dir;
  fs::create_symlink(dir.path() / "ttyUSB9", dir.path() / "COM3");
  const std::string text = OpenProblemText("COM3", dir.path() / "COM3", ENOENT);
  EXPECT_NE(text.find("COM3 leads to " + (dir.path() / "ttyUSB9").string()), std::string::npos) << text;
}

TEST(OpenProblemText, AGroupDeviceSaysWhichGroupToJoin) {
  test::TempDir dir;
  const std::string device = dir.Write("ttyFAKE", {});
  // Any group other than root's will do; the first the system has.
  setgrent();
  const group* other = nullptr;
  while ((other = getgrent()) != nullptr && other->gr_gid == 0) {
  }
  if (other == nullptr) {
    endgrent();
    GTEST_SKIP() << "no group besides root";
  }
  // Number and name are copied before endgrent, because the entry lies in storage that belongs to
  // the group database functions.
  const gid_t gid = other->gr_gid;
  const std::string name = other->gr_name;
  endgrent();
  // An owner of -1 leaves the owner as it is. Without privileges the change works only for a group
  // the user belongs to, hence the skip.
  if (chown(device.c_str(), static_cast<uid_t>(-1), gid) != 0) GTEST_SKIP() << "cannot change the group";
  ASSERT_EQ(chmod(device.c_str(), 0660), 0);
  const std::string text = OpenProblemText("ttyFAKE", device, EACCES);
  EXPECT_NE(text.find("group " + name + "; join it"), std::string::npos) << text;
  // With mode 0600 the group has no access, so joining it wouldn't help and the advice must
  // disappear.
  ASSERT_EQ(chmod(device.c_str(), 0600), 0);
  EXPECT_EQ(OpenProblemText("ttyFAKE", device, EACCES).find("join it"), std::string::npos);
}

TEST(HoldersOf, FindsTheProcessThatHoldsTheFile) {
  test::TempDir dir;
  const std::string device = dir.Write("ttyFAKE", {});
  // The last argument is the process to leave out; 0 matches none, so the test can find itself
  // further down.
  EXPECT_EQ(HoldersOf(device, "/proc", 0), "");
  const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string holders = HoldersOf(device, "/proc", 0);
  EXPECT_NE(holders.find(std::to_string(getpid()) + " ("), std::string::npos) << holders;
  EXPECT_EQ(HoldersOf(device, "/proc", getpid()), "");  // itself is left out
  ::close(fd);
}

TEST(PortDescriptionText, NamesTheStableNameAndTheUsbAdapter) {
  test::TempDir dir;
  const fs::path dev = dir.path() / "dev";
  fs::create_directories(dev);
  std::ofstream(dev / "ttyUSB0") << "";
  // The folders are passed in, so made-up trees can stand for the by-id links and for sysfs.
  SystemFolders folders{dir.path() / "by-id", dir.path() / "class-tty", "/proc"};
  fs::create_directories(folders.byId);
  fs::create_symlink(dev / "ttyUSB0", folders.byId / "usb-ACME_Serial_A1B2-if00-port0");
  // sysfs: the tty's device sits below the USB device that has the identity.
  const fs::path usb = dir.path() / "devices" / "usb1" / "1-1";
  fs::create_directories(usb / "1-1:1.0" / "ttyUSB0");
  for (const auto& [name, value] : {std::pair{"idVendor", "0403"}, std::pair{"idProduct", "6001"},
                                    std::pair{"manufacturer", "ACME"}, std::pair{"product", "Serial"},
                                    std::pair{"serial", "A1B2"}}) {
    // The values end in a newline, as in sysfs, and it must be gone from the description.
    std::ofstream(usb / name) << value << "\n";
  }
  fs::create_directories(folders.sysClassTty / "ttyUSB0");
  // The link leads to the tty's own folder, which has no identity files. They are two levels up,
  // in 1-1, so the lookup has to climb from the link's target.
  fs::create_symlink(usb / "1-1:1.0" / "ttyUSB0", folders.sysClassTty / "ttyUSB0" / "device");
  EXPECT_EQ(PortDescriptionText(dev / "ttyUSB0", folders),
            (folders.byId / "usb-ACME_Serial_A1B2-if00-port0").string() + "\nUSB 0403:6001 ACME Serial, serial A1B2");
  // A port that neither folder knows gives an empty text, not an error.
  EXPECT_EQ(PortDescriptionText(dir.path() / "absent", folders), "");
}

TEST(LinuxSerialDevice, SaysWhyAPortDidNotOpen) {
  test::TempDir dir;
  LinuxSerialDevice serial(dir.path());
  EXPECT_FALSE(serial.Open("COM9", {}));
  EXPECT_TRUE(serial.OpenProblem().starts_with("missing: ")) << serial.OpenProblem();
  // A plain file exists and can be opened, but it isn't a terminal, so the failure comes at a
  // later step than for the missing COM9.
  std::ofstream(dir.path() / "plain") << "x";
  fs::create_symlink(dir.path() / "plain", dir.path() / "COM8");
  EXPECT_FALSE(serial.Open("COM8", {}));
  EXPECT_TRUE(serial.OpenProblem().starts_with("not a terminal: ")) << serial.OpenProblem();
}

// A UNIX socket behind the alias is there, only no serial port: the open's
// ENXIO must not read as an unplugged adapter.
TEST(LinuxSerialDevice, ASocketNamedAsAPortIsNotASerialPort) {
  test::TempDir dir;
  const fs::path socketPath = dir.path() / "listener";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof(address.sun_path));
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  fs::create_symlink(socketPath, dir.path() / "COM7");
  LinuxSerialDevice serial(dir.path());
  EXPECT_FALSE(serial.Open("COM7", {115200, Parity::None}));
  EXPECT_EQ(serial.OpenProblem().find("missing"), std::string::npos) << serial.OpenProblem();
  EXPECT_NE(serial.OpenProblem().find("is not a serial port"), std::string::npos) << serial.OpenProblem();
  ::close(listener);
}

}  // namespace
}  // namespace isp
