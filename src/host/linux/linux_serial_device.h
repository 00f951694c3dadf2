// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial-device seam on a Linux terminal device: non-blocking, raw, any
// rate through termios2, exclusive while open.
//
// A device that vanishes while open (a USB adapter pulled, the far end of a
// pseudo-terminal closed) leaves the port open but gone: reads give nothing
// and writes fail, so the cycle's waits time out as they would on a silent
// line, and Close() ends it as usual.

#include <chrono>
#include <filesystem>
#include <string>

#include "host/linux/uucp_lock.h"
#include "host/serial_device.h"

namespace isp {

class LinuxSerialDevice : public SerialDevice {
 public:
  // aliasDir holds the COMn links (empty: /dev); sysClassTtyDir lists the
  // system's ports; lockDir holds the UUCP lock files (empty: none are kept).
  explicit LinuxSerialDevice(std::filesystem::path aliasDir = {},
                             std::filesystem::path sysClassTtyDir = "/sys/class/tty",
                             std::filesystem::path lockDir = {});
  ~LinuxSerialDevice() override;
  LinuxSerialDevice(const LinuxSerialDevice&) = delete;
  LinuxSerialDevice& operator=(const LinuxSerialDevice&) = delete;

  bool Open(const std::string& name, SerialSettings settings) override;
  void Close() override;
  bool IsOpen() const override;
  std::size_t Read(std::span<uint8_t> out) override;
  bool Write(std::span<const uint8_t> bytes) override;
  bool HungUp() const override { return IsGone(); }
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  std::vector<std::string> ListPorts() override;
  std::string OpenProblem() const override { return problem_; }
  std::string DescribePort(const std::string& name) override;

  // The descriptor to wait on; -1 when closed or gone.
  int Descriptor() const;
  // True after the device vanished while open.
  bool IsGone() const;
  // A waiter saw the line hang up: treat the device as gone.
  void NoteHangUp();
  // Bytes read since the object was made: a waiter that sees it unchanged
  // since the last wake-up knows nobody looked at the line in between.
  uint64_t BytesRead() const { return bytesRead_; }

  // How long a write may make no progress before it gives up.
  static constexpr std::chrono::milliseconds kWriteStallLimit{2000};

 private:
  void SetModemLine(int line, bool on);
  void CloseDescriptor();  // the port only; its lock file stays

  std::filesystem::path aliasDir_;
  std::filesystem::path sysClassTtyDir_;
  int fd_ = -1;
  bool gone_ = false;
  uint64_t bytesRead_ = 0;
  UucpLock lock_;
  std::string problem_;  // why the last Open failed
};

}  // namespace isp
