// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/serial_record.h"

#include <array>
#include <span>

#include "sim/upper_hex.h"

namespace isp::sim {

namespace {

constexpr uint8_t kWakeByte = 0xFF;
constexpr char kRecordStart = '#';
constexpr char kRecordEnd = '\r';
constexpr std::string_view kRecordQuery = "#?\r";
constexpr std::string_view kWrite = "#!";
constexpr std::string_view kAnswer = "#+";
constexpr std::size_t kHexDigits = 20;
constexpr std::size_t kWriteSize = 2 + kHexDigits + 1;
constexpr uint32_t kSerialMask = 0xFFFFFF;

void AppendHex(std::string& text, uint32_t value, int bytes) {
  for (int shift = 8 * bytes - 4; shift >= 0; shift -= 4)
    text.push_back(kUpperHexDigits[(value >> shift) & 0xF]);
}

}  // namespace

// The argument of value_or is evaluated even when a key is given, so one draw is used either way
// and later keys do not depend on that option.
SerialRecord::SerialRecord(const ProgramContext& context)
    : context_(context),
      dice_(context.options.faults.seed ^ 0x5E81A1u),
      serial_(context.options.serialNumber & kSerialMask),
      key_(context.options.serialKey.value_or(static_cast<uint32_t>(dice_()))) {}

void SerialRecord::Start() {
  line_.clear();
  ledByWake_ = false;
  previous_ = 0;
}

void SerialRecord::OnByte(uint8_t byte) {
  if (byte == kRecordStart) {
    line_.assign(1, kRecordStart);
    ledByWake_ = previous_ == kWakeByte;
  } else if (!line_.empty()) {
    line_.push_back(static_cast<char>(byte));
    if (byte == kRecordEnd) {
      if (line_ == kRecordQuery && ledByWake_) SendRecord();
      if (line_.size() == kWriteSize && line_.starts_with(kWrite)) TakeWrite();
      line_.clear();
    } else if (line_.size() >= kWriteSize) {
      line_.clear();
    }
  }
  previous_ = byte;
}

void SerialRecord::SendRecord() {
  // A faulty record tells another serial number every time.
  const uint32_t serial =
      (serial_ + (context_.options.serialRecordChanges ? ++queries_ : 0)) & kSerialMask;
  std::string text(kAnswer);
  AppendHex(text, serial, 3);
  AppendHex(text, ~serial & kSerialMask, 3);
  AppendHex(text, key_, 4);
  text.push_back(kRecordEnd);
  ++context_.counters.serialQueries;
  Answer(text);
}

void SerialRecord::TakeWrite() {
  const std::string_view digits = std::string_view(line_).substr(kWrite.size(), kHexDigits);
  const std::optional<uint32_t> serial = ParseUpperHex(digits.substr(0, 6));
  const std::optional<uint32_t> complement = ParseUpperHex(digits.substr(6, 6));
  const std::optional<uint32_t> response = ParseUpperHex(digits.substr(12, 8));
  if (!serial || !complement || !response) return;
  if ((~*serial & kSerialMask) != *complement) return;
  if (*response != ApplyWordTransform(context_.values.serialWriteTransform, key_)) return;
  serial_ = *serial;
  key_ = static_cast<uint32_t>(dice_());
  ++context_.counters.serialWrites;
  std::string text(kAnswer);
  text.push_back(kRecordEnd);
  Answer(text);
}

void SerialRecord::Answer(const std::string& text) {
  context_.output.Send(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace isp::sim
