// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/serial_number.h"

#include <charconv>

#include "common/text_format.h"
#include "packages/service_marker.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr std::size_t kRecordLength = 23;
constexpr uint32_t kHighestSerial = 0xFFFFF;
constexpr int kReadAttempts = 7;
constexpr std::string_view kReadingLine = "Reading serial number";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The device's answer to the write ends in "#+\r"; only its end is kept, so
// a line that never stops sending grows nothing without limit.
constexpr std::string_view kWriteAnswerEnd = "#+\r";
constexpr std::size_t kWriteAnswerKept = 64;

void KeepWriteAnswerTail(std::string& answer, uint8_t b) {
  if (answer.size() >= kWriteAnswerKept && answer.find(kWriteAnswerEnd) == std::string::npos) {
    answer.erase(0, answer.size() - (kWriteAnswerEnd.size() - 1));
  }
  answer.push_back(static_cast<char>(b));
}

// The complement must be the serial with its 24 bits inverted, so serial 000001 needs FFFFFE. Zero
// and numbers above 0xFFFFF fail even with a matching complement, although the field could hold
// them.
bool ValidSerial(const SerialRecord& r) {
  return ((~r.complement) & 0xFFFFFF) == r.serial && r.serial >= 1 && r.serial <= kHighestSerial;
}

// One reading: up to seven queries until two equal replies in a row.
std::optional<SerialRecord> ReadSerial(Cycle& cycle, bool& aborted) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  std::string previous;
  for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
    link.RSinit(24, 'N');
    link.RSclear(60);
    if (state.StopRequest) break;
    static constexpr uint8_t kQuery[] = {0xFF, '#', '?', '\r'};
    link.SendFrame(kQuery);
    const std::vector<uint8_t> bytes = ReceiveUpTo(link, kRecordLength, 1000);
    const std::string reply(bytes.begin(), bytes.end());
    if (state.StopRequest && !link.TimedOut()) break;
    // A stop flag that comes together with a timeout counts as the timeout and is cleared; left
    // set, it would end the next attempt right after RSclear.
    state.StopRequest = false;
    const bool inTime = reply.size() == kRecordLength;
    // Only the first 14 characters, "#+", serial and complement, have to agree; the key behind
    // them may differ between replies. The first attempt has nothing to match, so success takes at
    // least two queries.
    const bool sameAsBefore = reply.compare(0, 14, previous, 0, 14) == 0 && previous.size() >= 14;
    if (!sameAsBefore) {
      previous = reply;
      continue;
    }
    if (inTime) {
      if (std::optional<SerialRecord> record = ParseSerialRecord(reply)) return record;
    }
  }
  if (!state.StopRequest) cycle.Status().Status("?", 4, 0);
  aborted = true;
  return std::nullopt;
}

}  // namespace

std::optional<SerialRecord> ParseSerialRecord(std::string_view reply) {
  if (reply.size() != kRecordLength || reply.substr(0, 2) != "#+" || reply[22] != '\r') {
    return std::nullopt;
  }
  std::array<uint8_t, 10> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(reply[2 + 2 * i]);
    const int low = HexDigit(reply[3 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  SerialRecord r;
  r.serial = static_cast<uint32_t>(bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
  r.complement = static_cast<uint32_t>(bytes[3] << 16 | bytes[4] << 8 | bytes[5]);
  // Widened before the shift, since a top byte of 0x80 or more moved up 24 places would not fit an
  // int.
  r.key = static_cast<uint32_t>(bytes[6]) << 24 | static_cast<uint32_t>(bytes[7]) << 16 |
          static_cast<uint32_t>(bytes[8]) << 8 | bytes[9];
  return r;
}

std::string SerialWriteCommand(uint32_t serial, uint32_t response) {
  return "#!" + HexText(serial, 6) + HexText(~serial & 0xFFFFFF, 6) + HexText(response, 8) + "\r";
}

std::optional<uint32_t> SetSerialParameter(std::string_view parameter) {
  constexpr std::string_view kPrefix = "SetSN=";
  if (parameter.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = parameter.substr(kPrefix.size());
  uint32_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole text must be digits: "12x" stops early and is refused, as are an empty number and
  // one too large for 32 bits.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (n < 1 || n > kHighestSerial) return std::nullopt;
  return n;
}

Outcome SerialNumberStep(Cycle& cycle) {
  CycleState& state = cycle.State();
  IspContext& ctx = cycle.tool.ctx;
  StatusSink& status = cycle.Status();
  Link& link = cycle.GetLink();
  status.Add(kReadingLine);
  bool aborted = false;
  std::optional<SerialRecord> record = ReadSerial(cycle, aborted);
  if (aborted) return Outcome::Abort;
  status.Status("ok", 4, 0);
  uint32_t response = ApplyWordTransform(ctx.values.serialWriteTransform, record->key);
  bool valid = ValidSerial(*record);
  std::string text = valid ? std::to_string(record->serial) : "???";
  uint32_t serial = record->serial;

  bool ask = !valid;
  bool write = false;
  const std::string last = ctx.sources.args.empty() ? std::string() : ctx.sources.args.back();
  if (last.rfind("SetSN", 0) == 0) {
    if (last == "SetSN") ask = true;
    if (const std::optional<uint32_t> n = SetSerialParameter(last)) {
      serial = *n;
      ask = false;
      write = true;
    }
  }
  if (ask || write) {
    const bool allowed = ServiceMarkerPresent(ctx.sources.serviceMarkerPath, ctx.values.serviceMarkerText) &&
                         cycle.tool.permission.AskPermission();
    if (!allowed) ask = write = false;
  }
  if (ask) {
    const std::string prompt = text == "???" ? "Serial number in device is invalid. Enter new serial number:"
                                             : "Enter new serial number:";
    while (true) {
      const std::optional<std::string> typed = ctx.op.InputText("Serial number", prompt, std::to_string(serial));
      if (!typed) return Outcome::Abort;
      if (const std::optional<uint32_t> n = SetSerialParameter("SetSN=" + *typed)) {
        serial = *n;
        break;
      }
    }
    write = true;
  }
  if (write) {
    text = std::to_string(serial);
    status.Add("Writing serial number");
    const std::string command = SerialWriteCommand(serial, response);
    link.SendFrame(std::vector<uint8_t>(command.begin(), command.end()));
    state.Countdown = 1000;
    std::string answer;
    while (answer.find("#+\r") == std::string::npos && !link.TimedOut()) {
      link.PumpStep();
      if (state.StopRequest && !link.TimedOut()) return Outcome::Abort;
      uint8_t b = 0;
      while (link.ReceiveByteInStep(b)) KeepWriteAnswerTail(answer, b);
    }
    if (answer.find("#+\r") == std::string::npos) {
      status.Status("?", 4, 0);
      return Outcome::Abort;
    }
    status.Status("ok", 4, 0);
    // Read the new number back, as a reading of its own.
    status.Add(kReadingLine);
    record = ReadSerial(cycle, aborted);
    if (aborted) return Outcome::Abort;
    status.Status("ok", 4, 0);
    valid = ValidSerial(*record);
    text = valid ? std::to_string(record->serial) : "???";
  }
  status.Status("SN = " + text, 0, text == "???" ? kAttrError : kAttrIdentifier);
  return Outcome::Continue;
}

}  // namespace isp
