// SPDX-License-Identifier: GPL-2.0-or-later
// Entry and defaults-restore handshakes: the wake-up burst, the entry key with
// its hunt for the boot loader's speed, and the line exchange that makes a
// device restore its default settings.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"

namespace isp {
namespace {

constexpr uint8_t kWakeUpBurst[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint16_t kWakeUpPauseMs = 200;

// One attempt of EnterIsp: the speed the key goes out at, the speed byte of
// the slow requests and the word appended to the key.
struct EntryAttempt {
  uint16_t divisor;
  uint8_t speedByte;
  uint16_t entryWord;
};

constexpr EntryAttempt kEntrySchedule[] = {
    {kBaud19200, 0, 0x6653}, {kBaud9600, 3, 0x1249},  {kBaud4800, 3, 0x6653},
    {kBaud19200, 0, 0x6653}, {kBaud9600, 12, 0x1249}, {kBaud4800, 12, 0x6653},
};

constexpr uint16_t kListenDivisor = kBaud19200;
constexpr char kNoParity = 'N';
constexpr uint16_t kEntrySettleMs = 60;
constexpr uint32_t kSpeedBytePromptBaseMs = 500;
constexpr uint32_t kSpeedBytePromptStepMs = 150;
constexpr uint16_t kSpeedBytePauseStepMs = 20;
constexpr uint32_t kPromptTimedOutBelow = 100;

// The restore exchange's lines, exactly as the devices know them.
constexpr std::string_view kRestoreRequest = "$029D\r\n";
constexpr std::string_view kRestoreRequestAnswer = "$8295\r\n";
constexpr std::string_view kRestoreCommand = "$8DBD128E\r\n";
constexpr std::string_view kRestoreConfirmationStart = "$8F";
constexpr std::string_view kRestoreLineEnd = "\r\n";
constexpr char kRestoreLineStart = '$';
constexpr std::size_t kMaxLineLength = 255;

constexpr uint16_t kRestoreDivisors[] = {kBaud19200, kBaud9600, kBaud4800};
constexpr uint32_t kRestoreRequestAttempts = 42;
constexpr uint16_t kRestoreSettleMs = 100;
constexpr uint32_t kRestoreAnswerMs = 1200;
constexpr int kRestoreCommandAttempts = 3;
constexpr uint32_t kRestoreConfirmationMs = 12000;

std::span<const uint8_t> ViewAsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool IsRequestAnswer(const std::string& line) { return line == kRestoreRequestAnswer; }

bool IsConfirmation(const std::string& line) {
  return line.starts_with(kRestoreConfirmationStart) && line.ends_with(kRestoreLineEnd);
}

}  // namespace

void Link::WakeUp() { SendFrame(kWakeUpBurst, kWakeUpPauseMs); }

bool Link::EnterIsp(std::span<const uint8_t> key, EntryMode mode) {
  for (const EntryAttempt& attempt : kEntrySchedule) {
    const bool restart = state_.RestartMode;
    uint32_t timeout = kPromptWaitMs;
    if (restart) {
      // The operator restarts the device; its boot loader announces itself.
      RSinit(kListenDivisor, kNoParity);
    } else {
      RSinit(attempt.divisor, kNoParity);
      RSclear(kEntrySettleMs);
      WakeUp();
      std::vector<uint8_t> request(key.begin(), key.end());
      if (mode == EntryMode::SpeedByte) {
        request.push_back(attempt.speedByte);
        SendFrame(request, static_cast<uint16_t>(kSpeedBytePauseStepMs * attempt.speedByte));
        timeout = kSpeedBytePromptBaseMs + kSpeedBytePromptStepMs * attempt.speedByte;
        if (attempt.speedByte != 0) {
          // After a slow request the device answers at 19200.
          RSclear(kEntrySettleMs);
          RSinit(kListenDivisor, kNoParity);
        }
      } else {
        state_.EntryWord = attempt.entryWord;
        request.push_back(static_cast<uint8_t>(attempt.entryWord));
        request.push_back(static_cast<uint8_t>(attempt.entryWord >> 8));
        SendFrame(request, 0);
      }
    }
    state_.Countdown = restart ? 0 : timeout;
    if (AwaitPrompt()) return true;
    if (state_.StopRequest || restart) return false;
    observer_->TimedOut("\"?\" after the entry at " + std::to_string(port_.Settings().baud) + " bit/s");
  }
  return false;
}

bool Link::AwaitPrompt() {
  // Other bytes do not end the wait; only "?", a stop or the time-out do. In
  // restart mode the countdown is 0: no time limit.
  do {
    PumpStep();
    uint8_t b = 0;
    if (ReceiveByte(b) && b == kIspPrompt) return true;
  } while (!state_.StopRequest && !TimedOut(kPromptTimedOutBelow));
  return false;
}

bool Link::CollectLine(std::string& line, bool (*complete)(const std::string&)) {
  line.clear();
  do {
    PumpStep();
    uint8_t b = 0;
    if (ReceiveByte(b)) {
      if (b == kRestoreLineStart) line.clear();  // every "$" starts the line again
      if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(b));
      if (complete(line)) return true;
    }
  } while (!state_.StopRequest && !TimedOut());
  return false;
}

bool Link::RestoreDefaultsExchange() {
  std::string line;
  bool answered = false;
  for (uint32_t t = 0; t < kRestoreRequestAttempts && !answered && !state_.StopRequest; ++t) {
    status_.Progress(t, kRestoreRequestAttempts - 1, 1);
    RSinit(kRestoreDivisors[t % std::size(kRestoreDivisors)], kNoParity);
    RSclear(kRestoreSettleMs);
    SendFrame(ViewAsBytes(kRestoreRequest), 0);
    RSclear(0);
    state_.Countdown = kRestoreAnswerMs;
    answered = CollectLine(line, IsRequestAnswer);
  }

  bool confirmed = false;
  for (int attempt = 0; answered && attempt < kRestoreCommandAttempts && !confirmed &&
                        !state_.StopRequest;
       ++attempt) {
    PumpStep();
    SendFrame(ViewAsBytes(kRestoreCommand), 0);
    RSclear(0);
    state_.Countdown = kRestoreConfirmationMs;
    confirmed = CollectLine(line, IsConfirmation);
  }
  RSdone();
  return confirmed;
}

}  // namespace isp
