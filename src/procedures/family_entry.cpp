// SPDX-License-Identifier: GPL-2.0-or-later
#include "procedures/family_entry.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "devices/device_types.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr uint16_t kAddressDivisor = 24;  // 4800 bit/s, even parity, while searching
constexpr uint8_t kHighestAddress = 15;
constexpr uint8_t kFound = 0x80;
constexpr uint16_t kAutomaticAddress = 255;
constexpr uint16_t kAnswerQuietMs = 150;
constexpr uint16_t kAnswerGiveUpMs = 600;
constexpr uint32_t kKeyedPromptWaitMs = 1800;
constexpr uint32_t kFullAutoRestartWaitMs = 5000;
constexpr std::string_view kAnnouncement = "????????";
constexpr uint32_t kRelaySettleMs = 125;  // the relay needs a moment after the wake-up

void SendText(Link& link, uint8_t first, std::string_view text) {
  std::vector<uint8_t> frame{first};
  frame.insert(frame.end(), text.begin(), text.end());
  link.SendFrame(frame);
}

std::string AddressAnswer(uint8_t address, std::string_view reply) {
  std::string answer(1, static_cast<char>(address));
  answer += reply;
  return answer;
}

// Collects one card's answer: it starts with the card's address (0..15) and
// ends after 150 ms of quiet, or 600 ms without any byte.
std::string CollectAnswer(Link& link, Host& host, uint8_t address, const AddressEntryArgs& args) {
  std::string answer;
  // One byte more than the longest answer that counts: a longer one matches
  // nothing however long it grows, so a chattering line keeps no more.
  const std::size_t kept = 1 + std::max(args.reply.size(), args.secondReply.size()) + 1;
  uint16_t t0 = static_cast<uint16_t>(host.TickCount());
  while (true) {
    link.PumpStep(kClockPacedWaitMs);
    uint8_t b = 0;
    if (link.ReceiveByte(b)) {
      if (answer.size() < kept) answer.push_back(static_cast<char>(b));
      t0 = static_cast<uint16_t>(host.TickCount());
    }
    while (!answer.empty() && static_cast<uint8_t>(answer.front()) > kHighestAddress) {
      answer.erase(0, 1);
    }
    const uint16_t elapsed = static_cast<uint16_t>(static_cast<uint16_t>(host.TickCount()) - t0);
    if (!answer.empty() && elapsed > kAnswerQuietMs) break;
    if (!args.secondReply.empty() && answer == AddressAnswer(address, args.secondReply)) break;
    if (answer == AddressAnswer(address, args.reply)) break;
    if (elapsed > kAnswerGiveUpMs) break;
    if (link.State().StopRequest) break;
  }
  return answer;
}

std::string Collect(Link& link, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count && !link.State().StopRequest) {
    link.PumpStep();
    uint8_t b = 0;
    while (bytes.size() < count && link.ReceiveByteInStep(b)) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

// Waits for the eight-character announcement; false on a stop.
bool AwaitAnnouncement(Link& link) {
  const WaitLabel label(link, "the announcement");
  std::string line;
  while (line != kAnnouncement) {
    if (link.State().StopRequest) return false;
    link.PumpStepForInput();
    uint8_t b = 0;
    while (line != kAnnouncement && link.ReceiveByteInStep(b)) {
      line.push_back(static_cast<char>(b));
      if (line.size() > kAnnouncement.size()) line.erase(0, 1);
    }
  }
  return true;
}

void FinalPrompt(Link& link, const AnnounceArgs& args) {
  link.RSclear(0);
  AwaitPrompt(link, args.untimed ? 0 : kPromptWaitMs);
}

// With skip set only the prompt is awaited. Otherwise the port is opened for
// the announcement (unless kept) and false says: go on with it.
bool SkipsAnnouncement(Link& link, const AnnounceArgs& args) {
  if (args.skip) {
    if (!args.keep) link.RSinit(args.a, 'N');
    FinalPrompt(link, args);
    return true;
  }
  if (!args.keep) link.RSinit(args.b, 'N');
  return false;
}

}  // namespace

void AddressEntry(Link& link, Host& host, const AddressEntryArgs& args) {
  CycleState& state = link.State();
  state.Countdown = 0;
  if (!state.RestartMode) {
    link.RSinit(kAddressDivisor, 'E');
    link.RSclear(100);
    uint16_t address = state.BusAddress & 0xFF;
    bool first = true;
    bool pending = false;
    bool alternate = false;
    bool previousAlternate = false;
    bool asked = false;  // a command went to the address
    const bool automatic = state.BusAddress == kAutomaticAddress;
    // Repeat until: the first round runs even with the automatic address 255.
    do {
      // The address has had its command (and the second one): the search
      // moves on, a chosen address that stayed silent ends it.
      const bool triedThrough = first && (args.secondCommand.empty() || previousAlternate);
      if (automatic && (triedThrough || (first && address == kAutomaticAddress))) {
        address = static_cast<uint16_t>((address + 1) % 256);
      } else if (!automatic && triedThrough && asked) {
        break;
      }
      if (address > kHighestAddress) break;
      if (automatic) link.Status().Status(std::string("#").append(std::to_string(address)), 4, 0);
      const uint8_t a = static_cast<uint8_t>(address);
      const std::string answer = CollectAnswer(link, host, a, args);
      first = false;
      if (answer == AddressAnswer(a, args.reply) ||
          (!args.secondReply.empty() && answer == AddressAnswer(a, args.secondReply))) {
        address |= kFound;
      } else if (!answer.empty()) {
        SendText(link, static_cast<uint8_t>(answer.front()), "!");  // another card spoke
      } else if (pending) {
        first = true;
        pending = false;
      } else {
        const bool useFirst = args.secondCommand.empty() || alternate;
        SendText(link, a, useFirst ? args.command : args.secondCommand);
        previousAlternate = alternate;
        alternate = !alternate;
        pending = true;
        asked = true;
      }
    } while (address <= kHighestAddress && !state.StopRequest);
    if (address < kFound) {
      state.Countdown = kPromptWaitMs;  // the cycle's next wait runs out after 1.2 s
      return;
    }
    state.BusAddress = address & 0x0F;
  }
  link.RSinit(state.RestartMode ? args.restartDivisor : args.normalDivisor, 'N');
  link.RSclear(0);
  AwaitPrompt(link, state.RestartMode ? 0 : kPromptWaitMs);
  state.StopRequest = false;  // a missing prompt does not stop the pass here
}

// Attempts run in list order, and PromptLimit::Returns lets a time-out fall through to the next
// one instead of stopping the pass. StopRequest is set at the end if no prompt came, also for an
// empty list.
void KeyedEntry(Link& link, Host& host, std::span<const uint8_t> key, uint16_t restartDivisor,
                std::span<const KeyedAttempt> attempts) {
  CycleState& state = link.State();
  if (state.RestartMode) {
    link.RSinit(restartDivisor, 'N');
    AwaitPrompt(link, state.FullAuto ? kFullAutoRestartWaitMs : 0);
    return;
  }
  bool prompt = false;
  for (const KeyedAttempt& attempt : attempts) {
    link.RSinit(attempt.divisor, attempt.parity);
    link.RSclear(100);
    state.EntryWord = attempt.word;
    link.WakeUp();
    if (TraitsFor(state.DeviceType).framing == Framing::XnRelay) host.Sleep(kRelaySettleMs);
    std::vector<uint8_t> frame(key.begin(), key.end());
    frame.push_back(static_cast<uint8_t>(attempt.word >> 8));
    frame.push_back(static_cast<uint8_t>(attempt.word));
    link.SendFrame(frame, 200);
    if (attempt.parity != 'N' && attempt.parity != 'n') {
      // The boot loader answers without parity.
      link.RSclear(60);
      link.RSdone();
      link.RSclear(60);
      link.RSinit(attempt.divisor, 'N');
    }
    prompt = AwaitPrompt(link, kKeyedPromptWaitMs, PromptLimit::Returns);
    if (prompt || state.StopRequest) break;
  }
  if (!prompt) state.StopRequest = true;
}

void Announce(Link& link, Host& host, const SharedValues& values, const AnnounceArgs& args) {
  CycleState& state = link.State();
  if (SkipsAnnouncement(link, args)) return;
  state.Countdown = args.timeoutMs;
  if (!AwaitAnnouncement(link)) return;
  link.RSclear(static_cast<uint16_t>(50 + host.Random(50)));

  // Signed division rounds toward zero, so these bytes are not plain shifts: 0x00030201 gives 1,
  // 2, 3, but 0xFFFFFFFF gives 0xFF, 0, 0.
  const auto random = static_cast<int32_t>(state.PassRandom);
  std::array<uint8_t, 8> exchange = {
      static_cast<uint8_t>(host.TickCount()),
      static_cast<uint8_t>(random),
      static_cast<uint8_t>(random / 256),
      static_cast<uint8_t>(random / 65536),
      '?', '?', '?', '?',
  };
  state.PassRandom = values.openingKey;
  state.ScramblerOn = true;
  link.SendCommand(exchange);
  state.Countdown = kPromptWaitMs;
  const std::string answer = Collect(link, 8);
  // A stop can leave the answer short, and the indexing below needs all eight bytes.
  if (state.StopRequest) return;
  // Low byte first: 0x78, 0x56, 0x34, 0x12 give 0x12345678. Going through uint8_t keeps a negative
  // char from spreading ones into the upper bytes.
  state.PassRandom = static_cast<uint32_t>(static_cast<uint8_t>(answer[4])) |
                     static_cast<uint32_t>(static_cast<uint8_t>(answer[5])) << 8 |
                     static_cast<uint32_t>(static_cast<uint8_t>(answer[6])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(answer[7])) << 24;
  static constexpr std::array<uint8_t, 8> kConfirm = {'?', '?', '?', '?', '?', '?', '?', '?'};
  link.SendCommand(kConfirm);
  FinalPrompt(link, args);
}

void Announce2(Link& link, Host& host, const SharedValues& values, const AnnounceArgs& args) {
  CycleState& state = link.State();
  if (SkipsAnnouncement(link, args)) return;
  if (!AwaitPrompt(link, args.timeoutMs)) return;
  link.RSclear(static_cast<uint16_t>(50 + host.Random(50)));
  state.ScramblerOn = false;
  link.SendCommand(values.announce2Message);
  FinalPrompt(link, args);
}

std::vector<uint8_t> KeyAndWord(std::span<const uint8_t> key, uint16_t word) {
  std::vector<uint8_t> frame(key.begin(), key.end());
  frame.push_back(static_cast<uint8_t>(word));
  frame.push_back(static_cast<uint8_t>(word >> 8));
  return frame;
}

// A normal entry sends the key at 57600 and reopens the port at that rate for a timed wait; a
// restart goes straight to 19200 and waits without limit.
void TesterEntry(Link& link, std::span<const uint8_t> key) {
  CycleState& state = link.State();
  if (!state.RestartMode) {
    state.EntryWord = 0xFFF3;
    link.RSinit(kBaud57600, 'N');
    link.RSclear(100);
    link.WakeUp();
    link.SendFrame(KeyAndWord(key, state.EntryWord));
  }
  link.RSinit(state.RestartMode ? kBaud19200 : kBaud57600, 'N');
  link.RSclear(0);
  AwaitPrompt(link, state.RestartMode ? 0 : kPromptWaitMs);
}

}  // namespace isp
