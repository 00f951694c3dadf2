// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB HID bus on Linux: hidapi's hidraw flavour lists and opens the
// devices (the path is the /dev/hidrawN node), the report descriptor from
// that node gives the output report length, a reader thread per opened device
// hands whole input reports over, and a udev monitor on "hidraw" tells of
// devices coming and going; without one the bus looks again at most every
// 500 ms when the pump asks.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/hid_bus.h"
#include "host/linux/descriptor_watch.h"

struct udev;
struct udev_monitor;

namespace isp {

class HidReader;

class LinuxHidBus : public HidBus {
 public:
  // `watch` (may be null) ends the host's waits on udev events and reports.
  explicit LinuxHidBus(DescriptorWatch* watch);
  ~LinuxHidBus() override;
  LinuxHidBus(const LinuxHidBus&) = delete;
  LinuxHidBus& operator=(const LinuxHidBus&) = delete;

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo& device) override;
  void Dispatch(HidEvents& events) override;

  // Why the bus cannot work, when it cannot (hidapi failed to start).
  const std::string& Problem() const { return problem_; }
  bool MonitorsUdev() const { return monitor_ != nullptr; }

  static constexpr uint32_t kRescanMs = 500;

 private:
  struct Opened {
    uint64_t id;
    std::weak_ptr<HidReader> reader;
  };
  bool Rescan(HidEvents& events);
  bool UdevSaidSomething();

  DescriptorWatch* watch_;
  std::string problem_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int monitorFd_ = -1;
  uint64_t lastScanMs_ = 0;
  bool scanned_ = false;
  std::map<std::string, HidDeviceInfo> known_;  // by path, as the last look saw them
  std::map<std::string, HidDeviceInfo> ids_;    // by path: the object each node is now
  uint64_t nextId_ = 1;
  std::vector<Opened> opened_;
};

// The longest output report the hidraw node's report descriptor declares; 0
// when it cannot be read or parsed.
std::size_t HidrawOutputReportLength(const std::string& path);

}  // namespace isp
