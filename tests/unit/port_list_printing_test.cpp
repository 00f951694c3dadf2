// SPDX-License-Identifier: GPL-2.0-or-later
// `isp --list-ports` as a person and a script read it: an adapter with its USB
// identity and stable name, a port this user may not open, a held port, and
// the maker's USB devices.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/port_listing.h"

namespace isp {
namespace {

std::vector<SerialPortEntry> Ports() {
  SerialPortEntry adapter;
  adapter.path = "/dev/ttyUSB0";
  adapter.byId = {"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"};
  adapter.aliases = {"COM3"};
  adapter.driver = "ftdi_sio";
  adapter.usb = UsbIdentity{"0403", "6001", "A1B2", "FTDI", "FT232R USB UART"};
  adapter.mayOpen = false;
  adapter.group = "dialout";
  adapter.holders = {{1234, "minicom", true}};
  SerialPortEntry builtIn;
  builtIn.path = "/dev/ttyS0";
  builtIn.driver = "serial8250";
  builtIn.mayOpen = false;
  builtIn.group = "root";
  return {adapter, builtIn};
}

std::vector<HidDeviceEntry> Hid() { return {{"/dev/hidraw3", {"35af", "0069", "0001", "Maker", "Panel"}, true}}; }

TEST(PortListPrinting, ALineForAPersonSaysWhatToDo) {
  std::ostringstream out;
  PrintPortListing(out, Ports(), Hid(), 0x35af);
  EXPECT_EQ(out.str(),
            "Serial ports:\n"
            "  /dev/ttyUSB0 COM3  ftdi_sio  USB 0403:6001 FTDI FT232R USB UART, serial A1B2\n"
            "    /dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0\n"
            "    not open to this user: join the group dialout (sudo usermod -aG dialout $USER) and log in again\n"
            "    held by process 1234 (minicom), by its lock file\n"
            "  /dev/ttyS0  serial8250\n"
            "    not open to this user\n"
            "USB devices of vendor 35af:\n"
            "  /dev/hidraw3  USB 35af:0069 Maker Panel, serial 0001\n");
}

TEST(PortListPrinting, NothingFoundIsSaidSo) {
  std::ostringstream out;
  PrintPortListing(out, {}, {}, 0x35af);
  EXPECT_EQ(out.str(), "Serial ports:\n  (none)\nUSB devices of vendor 35af:\n  (none)\n");
}

TEST(PortListPrinting, OneJsonObjectPerPortAndDevice) {
  std::ostringstream out;
  PrintPortListingJson(out, Ports(), Hid());
  std::istringstream lines(out.str());
  std::string adapter, builtIn, hid, extra;
  ASSERT_TRUE(std::getline(lines, adapter));
  ASSERT_TRUE(std::getline(lines, builtIn));
  ASSERT_TRUE(std::getline(lines, hid));
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_EQ(adapter,
            "{\"kind\":\"serial\",\"path\":\"/dev/ttyUSB0\",\"aliases\":[\"COM3\"],"
            "\"by_id\":[\"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0\"],\"driver\":\"ftdi_sio\","
            "\"usb\":{\"vendor\":\"0403\",\"product\":\"6001\",\"serial\":\"A1B2\",\"manufacturer\":\"FTDI\","
            "\"product_name\":\"FT232R USB UART\"},\"may_open\":false,\"group\":\"dialout\",\"join_group\":\"dialout\","
            "\"held_by\":[{\"pid\":1234,\"command\":\"minicom\",\"lock_file\":true}]}");
  EXPECT_NE(builtIn.find("\"usb\":null"), std::string::npos) << builtIn;
  EXPECT_NE(builtIn.find("\"join_group\":null"), std::string::npos) << builtIn;
  EXPECT_EQ(hid,
            "{\"kind\":\"hid\",\"path\":\"/dev/hidraw3\",\"usb\":{\"vendor\":\"35af\",\"product\":\"0069\","
            "\"serial\":\"0001\",\"manufacturer\":\"Maker\",\"product_name\":\"Panel\"},\"may_open\":true}");
}

}  // namespace
}  // namespace isp
