// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The port as the link uses it, with the bytes that cross the wire counted
// both ways and each new line rate told: the progress line's bytes per
// second and the verbose run's rate changes.

#include <cstdint>
#include <functional>
#include <string>

#include "host/serial_device.h"

namespace isp {

class WireMeter : public SerialDevice {
 public:
  using RateListener = std::function<void(const SerialSettings&)>;

  explicit WireMeter(SerialDevice& inner) : inner_(inner) {}

  void SetRateListener(RateListener listener) { rateListener_ = std::move(listener); }
  // Bytes written and read since the meter was made.
  uint64_t Bytes() const { return bytes_; }

  bool Open(const std::string& name, SerialSettings settings) override;
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  std::size_t Read(std::span<uint8_t> out) override;
  bool Write(std::span<const uint8_t> bytes) override;
  bool HungUp() const override { return inner_.HungUp(); }
  void SetDtr(bool on) override { inner_.SetDtr(on); }
  void SetRts(bool on) override { inner_.SetRts(on); }
  std::vector<std::string> ListPorts() override { return inner_.ListPorts(); }
  std::string OpenProblem() const override { return inner_.OpenProblem(); }
  std::string DescribePort(const std::string& name) override { return inner_.DescribePort(name); }

 private:
  SerialDevice& inner_;
  RateListener rateListener_;
  uint64_t bytes_ = 0;
};

}  // namespace isp
