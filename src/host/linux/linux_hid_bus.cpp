// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/linux_hid_bus.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwchar>

#include "host/linux/hid_reader.h"
#include "host/report_descriptor.h"

namespace isp {
namespace {

// Takes each wide character as one whole code point, which holds on Linux, where wchar_t has 32
// bits; null gives an empty string. The euro sign U+20AC takes the three-byte branch: 0xE0 | 2,
// 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
std::string Utf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

class LinuxHidDevice : public HidDevice {
 public:
  LinuxHidDevice(hid_device* handle, HidDeviceInfo info, std::size_t outputLength,
                 DescriptorWatch* watch)
      : handle_(handle), info_(std::move(info)), outputLength_(outputLength),
        reader_(std::make_shared<HidReader>(
            [handle](uint8_t* buffer, std::size_t size, int timeoutMs) {
              return hid_read_timeout(handle, buffer, size, timeoutMs);
            },
            [watch] {
              if (watch != nullptr) watch->Wake();
            })) {}

  ~LinuxHidDevice() override {
    reader_.reset();  // the thread ends before the handle closes
    hid_close(handle_);
  }

  const HidDeviceInfo& Info() const override { return info_; }
  std::size_t OutputReportLength() const override { return outputLength_; }

  HidWriteResult Write(std::span<const uint8_t> report) override {
    // A failed write may leave errno untouched: clearing it first keeps an older error from being
    // reported, and EIO stands in when none was set.
    errno = 0;
    if (hid_write(handle_, report.data(), report.size()) >= 0) return {};
    const int code = errno != 0 ? errno : EIO;
    return {false, static_cast<uint32_t>(code), std::strerror(code)};
  }

  // Weak, so the bus's entry does not keep the reader thread alive once the device is destroyed;
  // Dispatch finds the pointer expired and drops the entry.
  std::weak_ptr<HidReader> Reader() const { return reader_; }

 private:
  hid_device* handle_;
  HidDeviceInfo info_;
  std::size_t outputLength_;
  std::shared_ptr<HidReader> reader_;
};

}  // namespace

std::size_t HidrawOutputReportLength(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int size = 0;
  hidraw_report_descriptor descriptor{};
  std::size_t longest = 0;
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 &&
      static_cast<std::size_t>(size) <= sizeof(descriptor.value)) {
    // HIDIOCGRDESC copies as many bytes as this field asks for, so the size is queried first and
    // must fit the fixed array. A failed step leaves the result at 0.
    descriptor.size = static_cast<uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
      const DescriptorResult result =
          ParseOutputReports(std::span<const uint8_t>(descriptor.value, descriptor.size));
      if (result.reports) longest = result.reports->Longest();
    }
  }
  ::close(fd);
  return longest;
}

LinuxHidBus::LinuxHidBus(DescriptorWatch* watch) : watch_(watch) {
  if (hid_init() != 0) problem_ = "the USB HID library cannot start";
  udev_ = udev_new();
  if (udev_ != nullptr) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  // A monitor that cannot be filtered or started is dropped; with monitor_ null, Dispatch falls
  // back to the timed rescan.
  if (monitor_ != nullptr &&
      (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
       udev_monitor_enable_receiving(monitor_) < 0)) {
    udev_monitor_unref(monitor_);
    monitor_ = nullptr;
  }
  if (monitor_ != nullptr) {
    monitorFd_ = udev_monitor_get_fd(monitor_);
    const int flags = fcntl(monitorFd_, F_GETFL);
    // UdevSaidSomething receives until nothing is left, so a receive on the empty socket must
    // return at once and not block the pump.
    if (flags >= 0) fcntl(monitorFd_, F_SETFL, flags | O_NONBLOCK);
    if (watch_ != nullptr) watch_->WatchDescriptor(monitorFd_, POLLIN);
  }
}

LinuxHidBus::~LinuxHidBus() {
  if (monitor_ != nullptr) {
    if (watch_ != nullptr) watch_->UnwatchDescriptor(monitorFd_);
    udev_monitor_unref(monitor_);
  }
  if (udev_ != nullptr) udev_unref(udev_);
  hid_exit();
}

std::vector<HidDeviceInfo> LinuxHidBus::Enumerate() {
  std::vector<HidDeviceInfo> all;
  if (!problem_.empty()) return all;
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* d = list; d != nullptr; d = d->next) {
    HidDeviceInfo info;
    info.vendorId = d->vendor_id;
    info.productId = d->product_id;
    info.product = Utf8(d->product_string);
    info.serial = Utf8(d->serial_number);
    info.manufacturer = Utf8(d->manufacturer_string);
    info.path = d->path != nullptr ? d->path : "";
    // A device keeps its id while it stays listed; one that was removed, or
    // another on the same node, is a new object.
    HidDeviceInfo& seen = ids_[info.path];
    // An id of 0 marks an entry that operator[] has just created, since nextId_ starts at 1.
    if (seen.id == 0 || seen.vendorId != info.vendorId || seen.productId != info.productId ||
        seen.serial != info.serial) {
      info.id = nextId_++;
      seen = info;
    }
    info.id = seen.id;
    all.push_back(info);
  }
  hid_free_enumeration(list);
  return all;
}

std::unique_ptr<HidDevice> LinuxHidBus::Open(const HidDeviceInfo& device) {
  if (!problem_.empty()) return nullptr;
  hid_device* handle = hid_open_path(device.path.c_str());
  if (handle == nullptr) return nullptr;
  auto opened = std::make_unique<LinuxHidDevice>(handle, device, HidrawOutputReportLength(device.path), watch_);
  opened_.push_back({device.id, opened->Reader()});
  return opened;
}

bool LinuxHidBus::UdevSaidSomething() {
  bool any = false;
  while (udev_device* d = udev_monitor_receive_device(monitor_)) {
    any = true;
    const char* action = udev_device_get_action(d);
    const char* node = udev_device_get_devnode(d);
    // A node removed and added again before the pump looked is a new object.
    if (action != nullptr && node != nullptr && std::strcmp(action, "remove") == 0) ids_.erase(node);
    udev_device_unref(d);
  }
  return any;
}

bool LinuxHidBus::Rescan(HidEvents& events) {
  std::map<std::string, HidDeviceInfo> now;
  for (const HidDeviceInfo& info : Enumerate()) now[info.path] = info;
  // Nodes no longer listed lose their entry, so the same device plugged back in is numbered
  // afresh, with or without a udev notice.
  std::erase_if(ids_, [&now](const auto& entry) { return now.count(entry.first) == 0; });
  bool changed = false;
  // Removals are reported before arrivals. If a node held id 4 at the last look and holds id 5
  // now, this loop reports 4 as removed and the next one reports 5 as arrived, though the path is
  // in both lists.
  for (const auto& [path, info] : known_) {
    auto still = now.find(path);
    if (still == now.end() || still->second.id != info.id) {
      events.HidRemoved(info);
      changed = true;
    }
  }
  for (const auto& [path, info] : now) {
    auto before = known_.find(path);
    if (before == known_.end() || before->second.id != info.id) {
      events.HidArrived(info);
      changed = true;
    }
  }
  known_ = std::move(now);
  return changed;
}

void LinuxHidBus::Dispatch(HidEvents& events) {
  const uint64_t now = NowMs();
  bool look = !scanned_;
  if (monitor_ != nullptr) {
    // The monitor is read only when its descriptor woke a wait: a page loop
    // steps the pump many times a page and most steps have no notice.
    const bool notice = watch_ == nullptr || watch_->TakeReadiness(monitorFd_);
    look = (notice && UdevSaidSomething()) || look;
  } else if (now - lastScanMs_ >= kRescanMs) {
    look = true;
  }
  // Reports first: what a device sent before it left reached us before its
  // removal did (the acknowledgement of a restart after which it resets at
  // once), and the removal may close it.
  for (auto it = opened_.begin(); it != opened_.end();) {
    std::shared_ptr<HidReader> reader = it->reader.lock();
    if (!reader) {
      it = opened_.erase(it);
      continue;
    }
    for (const auto& report : reader->Take()) events.HidInput(it->id, report);
    ++it;
  }
  if (look) {
    scanned_ = true;
    lastScanMs_ = now;
    if (Rescan(events)) events.HidChanged();
  }
}

}  // namespace isp
