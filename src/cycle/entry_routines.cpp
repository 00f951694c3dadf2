// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/entry_routines.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "devices/device_types.h"
#include "procedures/family_entry.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr uint16_t kLowestHuntDivisor = kBaud1200;
constexpr int kSpeedStepAttempts = 6;
constexpr int kMessageAttempts = 6;
constexpr uint32_t kMessageAnswerMs = 2000;
constexpr uint32_t kSecureSettleMs = 125;
constexpr uint32_t kRelayedChallengeMs = 25000;
constexpr uint32_t kRelayedByteGapMs = 60;
constexpr uint32_t kChallengeSettleMs = 125;
constexpr std::size_t kChallengeLineLength = 12;
constexpr int kBurstLength = 256;
constexpr std::array<uint8_t, 1> kWakeByte = {0xFF};
constexpr std::array<uint8_t, 5> kSecureRequest = {0xFF, 0x00, 0x00, 0x00, 0x00};

// Whether the line can still grow into one that begins with "ISP".
bool BeginsLikeChallenge(const std::string& line) {
  // Compares at most three characters, so an empty line, "I" and "IS" still count as possible
  // beginnings.
  const std::size_t n = std::min<std::size_t>(line.size(), 3);
  return line.compare(0, n, "ISP", 0, n) == 0;
}

// The device's challenge: a line of 12 characters that begins with "ISP" and
// ends with CR; anything else is dropped. Ends early on a stop.
std::string CollectChallengeLine(Link& link) {
  const WaitLabel label(link, "the challenge line");
  std::string line;
  // The loop has no time limit of its own: it ends with a full line or a stop, so a line shorter
  // than 12 characters means a stop.
  while (line.size() < kChallengeLineLength && !link.State().StopRequest) {
    link.PumpStepForInput();
    uint8_t b = 0;
    while (line.size() < kChallengeLineLength && link.ReceiveByte(b)) {
      // After each byte, leading characters go until the rest could start a challenge: "II" fails
      // against "IS", loses its first letter and goes on as "I".
      line.push_back(static_cast<char>(b));
      while (!line.empty() && !BeginsLikeChallenge(line)) line.erase(0, 1);
      // A full line without the closing CR is dropped whole, and collecting starts again from
      // nothing.
      if (line.size() == kChallengeLineLength && line.back() != '\r') line.clear();
    }
  }
  return line;
}

}  // namespace

const EntryValues& EntryValuesOf(const Cycle& cycle, uint16_t type) {
  // Static, so the returned reference stays valid and callers need no null check.
  static const EntryValues kNone;
  const EntryValues* values = FindEntryValues(cycle.tool.ctx.values, type);
  return values ? *values : kNone;
}

Outcome RunSpeedHunt(Cycle& cycle, const ByteString& key) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  // The rate constants are divisors: doubling one halves the rate, from 19200 through 9600, 4800
  // and 2400 to 1200. The next doubling exceeds kLowestHuntDivisor and ends the hunt.
  uint16_t divisor = kBaud19200;
  do {
    state.EntryWord = 0xFFF3;
    link.RSinit(divisor, 'N');
    link.RSclear(100);
    link.WakeUp();
    link.SendFrame(KeyAndWord(key, state.EntryWord));
    // The key goes out at the hunted rate, but the answer is expected at 28800, so the port is
    // reopened before the wait.
    link.RSinit(kBaud28800, 'N');
    link.RSclear(0);
    const bool prompt = AwaitPrompt(link, kPromptWaitMs, PromptLimit::Returns);
    // Zero marks success: it passes the limit test below, skips RSdone and ends the loop.
    divisor = prompt ? 0 : static_cast<uint16_t>(divisor * 2);
    if (divisor > kLowestHuntDivisor) return Outcome::Abort;
    if (divisor != 0) link.RSdone();
  } while (!state.StopRequest && divisor != 0);
  // A stop request can also lead here, so Continue alone does not prove that the prompt came.
  return Outcome::Continue;
}

void RunSpeedSteps(Cycle& cycle, const ByteString& key, const SpeedStepsArgs& args) {
  static constexpr std::array<uint16_t, 3> kStepRates = {kBaud4800, kBaud9600, kBaud19200};
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  // firstStep indexes both the rates and the words without a check, so it must be 0 to 2. Starting
  // at 1, the attempts run at 9600, 19200 and 4800, then the same three again.
  std::size_t step = args.firstStep;
  for (int attempt = 0; attempt < kSpeedStepAttempts; ++attempt) {
    state.EntryWord = args.words[step];
    link.RSinit(kStepRates[step], 'N');
    link.RSclear(100);
    link.WakeUp();
    link.SendFrame(KeyAndWord(key, state.EntryWord));
    link.RSclear(0);
    // The prompt, a stop and the end of the sixth attempt all leave without a result.
    if (AwaitPrompt(link, kPromptWaitMs, PromptLimit::Returns) || state.StopRequest) return;
    step = (step + 1) % kStepRates.size();
  }
}

Outcome RunEntryMessages(Cycle& cycle, const EntryValues& values) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  for (int attempt = 0; attempt < kMessageAttempts; ++attempt) {
    // Attempts 0, 2 and 4 send the short message, 1, 3 and 5 the fast one.
    if (attempt % 2 == 0) {
      link.RSinit(kBaud19200, 'N');
      link.RSclear(100);
      link.SendFrame(values.entryMessage);
    } else {
      link.RSinit(kBaud115200, 'N');
      link.RSclear(100);
      link.SendFrame(values.fastEntryMessage, 50);
      cycle.tool.host.Sleep(125);
      // The prompt is awaited at 19200 after either message, so the fast branch has to switch back
      // first.
      link.RSinit(kBaud19200, 'N');
      link.RSclear(100);
    }
    // Tested before the stop request, so a prompt that did arrive still counts as success.
    if (AwaitPrompt(link, kMessageAnswerMs, PromptLimit::Returns)) return Outcome::Continue;
    if (state.StopRequest) return Outcome::Abort;
  }
  return Outcome::Abort;
}

bool RunSecureRequest(Cycle& cycle) {
  Link& link = cycle.GetLink();
  link.SecureSend(kSecureRequest);
  const std::vector<uint8_t> reply = link.SecureReceive();
  // The size is compared first, which keeps front() from being called on an empty reply.
  if (reply.size() != kSecureRequest.size() || reply.front() != 0xFF) return false;
  cycle.tool.host.Sleep(kSecureSettleMs);
  link.SecureSend(reply);
  cycle.tool.host.Sleep(kSecureSettleMs);
  return true;
}

void SendUnframed(Cycle& cycle, const ByteString& message) {
  // With no device type the frame goes out as it stands.
  CycleState& state = cycle.State();
  const uint16_t type = state.DeviceType;
  state.DeviceType = 0;
  cycle.GetLink().SendFrame(message);
  // Put back at once, because later steps choose their framing by this type, as RunChallenge does.
  state.DeviceType = type;
}

void SendBurst(Link& link, uint16_t divisor, std::span<const uint8_t> sequence) {
  link.RSinit(divisor, 'N');
  // A stop cuts the burst short, but the call that sends the sequence still follows.
  for (int i = 1; i <= kBurstLength && !link.State().StopRequest; ++i) {
    link.SendFrame(kWakeByte);
    // The first 241 bytes go out without a drain between them; bytes 242 to 254 are each followed
    // by a drain of 50, and the last two by one of 200.
    if (i >= 242 && i <= 254) link.RSclear(50);
    if (i >= 255) link.RSclear(200);
  }
  link.SendFrame(sequence, 50);
  link.RSclear(2);
  link.RSclear(2);
}

void SendAfterTwoWakeBytes(Link& link, std::span<const uint8_t> message) {
  for (int i = 0; i < 2; ++i) {
    link.SendFrame(kWakeByte);
    link.RSclear(60);
  }
  link.SendFrame(message, 200);
  link.RSclear(60);
}

void RunChallenge(Cycle& cycle, const EntryValues& values) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  const bool relayed = TraitsFor(state.DeviceType).framing == Framing::XnRelay;
  link.RSinit(kBaud115200, 'N');
  link.RSclear(100);
  state.Countdown = relayed ? kRelayedChallengeMs : 0;
  const std::string line = CollectChallengeLine(link);
  // Must come before the line is used: after a stop it may be shorter than the four characters
  // skipped below.
  if (state.StopRequest) return;
  // Without a transform no answer can be formed, so the cycle is stopped here.
  if (!values.challengeTransform) {
    state.StopRequest = true;
    return;
  }
  std::array<uint8_t, 8> challenge{};
  // Skips "ISP" and the character after it. The remaining 12 - 4 = 8 characters fill the array
  // exactly, the closing CR being the eighth.
  std::copy(line.begin() + 4, line.end(), challenge.begin());
  const std::array<uint8_t, 8> response = ApplyChallengeTransform(*values.challengeTransform, challenge);
  cycle.tool.host.Sleep(kChallengeSettleMs);
  if (relayed) {
    // Over the relay the eight bytes go out as separate frames with seven gaps of 60 ms between
    // them.
    for (std::size_t i = 0; i < response.size(); ++i) {
      if (i > 0) PumpFor(link, cycle.tool.host, kRelayedByteGapMs);
      const std::array<uint8_t, 1> one = {response[i]};
      link.SendFrame(one);
    }
  } else {
    link.SendFrame(response);
  }
  Announce(link, cycle.tool.host, cycle.tool.ctx.values, {kBaud115200, kBaud115200, false, false, kPromptWaitMs, true});
}

}  // namespace isp
