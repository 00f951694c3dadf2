// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The raw link trace (ISP_TRACE=1, or the window's menu): every byte the port
// sends and receives, as lines of time, direction ("->" to the device, "<-"
// from it) and bytes in hex, in a file beside the run log.
//
// The wire carries entry keys and fixed messages as the device hears them.
// Any run of bytes equal to a shared value is written as "<secret N bytes>"
// instead, so a trace can be handed to anyone. Bytes are gathered per
// direction and written when the direction turns, when the port closes, or
// when a record grows long; a shared value is never cut in two by a record's
// end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/log_file.h"
#include "common/shared_values.h"
#include "host/serial_device.h"

namespace isp {

inline constexpr uint64_t kTraceLimit = 8 * 1024 * 1024;
inline constexpr int kTracesKept = 1;
inline constexpr std::string_view kTraceName = "trace.log";
// Bytes gathered before a record is written even though the direction stays.
inline constexpr std::size_t kTraceRecordBytes = 256;
// Shorter values would mask ordinary data too often to be worth it.
inline constexpr std::size_t kMinSecretBytes = 3;

// Every shared value that can stand on the wire as bytes: keys, messages,
// phrases, and the 32-bit constants in both byte orders.
std::vector<ByteString> SecretByteStrings(const SharedValues& values);

// The hex text of `bytes` with every occurrence of a secret replaced.
std::string MaskedHex(std::span<const uint8_t> bytes, const std::vector<ByteString>& secrets);

class TracingSerialDevice : public SerialDevice {
 public:
  TracingSerialDevice(SerialDevice& inner, std::vector<ByteString> secrets);
  ~TracingSerialDevice() override;

  // Where the trace goes; null: nowhere. Tracing runs while both a file is set
  // and it is switched on.
  void SetFile(LogFile* file) { file_ = file; }
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }

  bool Open(const std::string& name, SerialSettings settings) override;
  void Close() override;
  bool IsOpen() const override { return inner_.IsOpen(); }
  std::size_t Read(std::span<uint8_t> out) override;
  bool Write(std::span<const uint8_t> bytes) override;
  bool HungUp() const override { return inner_.HungUp(); }
  void SetDtr(bool on) override { inner_.SetDtr(on); }
  void SetRts(bool on) override { inner_.SetRts(on); }
  std::vector<std::string> ListPorts() override { return inner_.ListPorts(); }
  std::string OpenProblem() const override { return inner_.OpenProblem(); }
  std::string DescribePort(const std::string& name) override { return inner_.DescribePort(name); }

  // Writes what is gathered.
  void Flush();

 private:
  enum class Direction { ToDevice, FromDevice };
  bool Active() const { return enabled_ && file_ != nullptr && !file_->Failed(); }
  void Note(Direction direction, std::span<const uint8_t> bytes);
  void WriteRecord(std::size_t count);
  void Line(std::string_view text);

  SerialDevice& inner_;
  std::vector<ByteString> secrets_;
  std::size_t longestSecret_ = 0;
  LogFile* file_ = nullptr;
  bool enabled_ = false;
  Direction direction_ = Direction::ToDevice;
  std::vector<uint8_t> gathered_;
  std::string gatheredAt_;  // the time of the first gathered byte
};

}  // namespace isp
