// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/identify.h"

#include <array>

#include "cycle/cycle_sets.h"
#include "devices/device_types.h"

namespace isp {
namespace {

struct ReplyForm {
  char first;
  std::size_t length;
  bool checkByte;
};
// The first letters all differ, so at most one form can fit a reply. The lengths include the
// letter and the check byte.
constexpr std::array<ReplyForm, 4> kForms = {{
    {'v', 6, true},
    {'W', 7, true},
    {'Y', 8, true},
    {'V', 11, false},
}};
// The fourth byte is the sum of the three digits: 0x31 + 0x30 + 0x33 = 0x94.
constexpr std::string_view kOldModule = "103\x94";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint8_t ByteAt(const std::string& s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

ReplyVerdict JudgeIdentificationReply(std::string& reply, uint16_t deviceType) {
  if (reply == kOldModule) {
    // With '-' in front, Identify reads no device type out of this reply.
    reply[0] = '-';
    return {true, true};
  }
  // Plain HID reports pad the "W" reply.
  if (TraitsFor(deviceType).framing == Framing::HidPlain && !reply.empty() && reply[0] == 'W' &&
      reply.size() > 7) {
    // Left longer than 7, the reply would match no form.
    reply.resize(7);
  }
  for (const ReplyForm& form : kForms) {
    if (reply.empty() || reply[0] != form.first || reply.size() != form.length) continue;
    bool good = true;
    if (form.checkByte) {
      uint8_t sum = 0;
      // An 8-bit sum of everything before the last byte: "v1.23" adds up to 0x13A, so the check
      // byte must be 0x3A.
      for (std::size_t i = 0; i + 1 < reply.size(); ++i) sum = static_cast<uint8_t>(sum + ByteAt(reply, i));
      good = sum == ByteAt(reply, reply.size() - 1);
    }
    good = good && IsDigit(reply[1]) && reply[2] == '.' && IsDigit(reply[3]) && IsDigit(reply[4]);
    if (good && form.first == 'V') {
      // Bytes 9 and 10 must be the inverse of 7 and 8: 0x12 goes with 0xED.
      good = ByteAt(reply, 9) == static_cast<uint8_t>(~ByteAt(reply, 7)) &&
             ByteAt(reply, 10) == static_cast<uint8_t>(~ByteAt(reply, 8));
      if (good) {
        // Replaced by fixed values that still fit the inverse rule, so replies that differ only in
        // these four bytes count as equal in Identify.
        reply[7] = 0;
        reply[8] = 0;
        reply[9] = static_cast<char>(0xFF);
        reply[10] = static_cast<char>(0xFF);
      }
    }
    return {true, good};
  }
  return {};
}

Identification Identify(Cycle& cycle, int attempts, int equalReplies) {
  if (attempts == 0 || equalReplies == 0) {
    attempts = 9;
    equalReplies = 3;
  }
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  state.IdRemapped = false;
  Identification result;
  std::string previous;
  int equal = 0;
  const bool expander = IsBusModule(cycle.EffectiveType());
  for (int attempt = 0; attempt < attempts; ++attempt) {
    link.RSclear(60);
    static constexpr uint8_t kIdentify[] = {'Y'};
    link.SendCommand(kIdentify);
    state.Countdown = 600;
    std::string reply;
    ReplyVerdict verdict;
    while (!verdict.complete && !link.TimedOut() && !state.StopRequest) {
      link.PumpStep();
      uint8_t b = 0;
      while (!verdict.complete && link.ReceiveByteInStep(b)) {
        reply.push_back(static_cast<char>(b));
        verdict = JudgeIdentificationReply(reply, state.DeviceType);
      }
    }
    if (!verdict.good && expander) {
      static constexpr uint8_t kBusReset[] = {0xA4};
      link.SendFrame(kBusReset);
      link.RSclear(120);
    }
    if (verdict.good) {
      if (reply != previous) equal = 0;
      previous = reply;
      ++equal;
    }
    if (equal >= equalReplies) {
      result.ok = true;
      result.reply = previous;
      if (previous[0] == 'W') {
        result.deviceType = ByteAt(previous, 5);
      } else if (previous[0] == 'V' || previous[0] == 'Y') {
        result.deviceType = static_cast<uint16_t>(ByteAt(previous, 5) << 8 | ByteAt(previous, 6));
      }
      if (const uint16_t meant = TraitsFor(result.deviceType).reportedAs; meant != 0) {
        result.deviceType = meant;
        state.IdRemapped = true;
      }
      return result;
    }
    if (state.StopRequest) return result;
  }
  return result;
}

}  // namespace isp
