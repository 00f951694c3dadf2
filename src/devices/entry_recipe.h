// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An entry recipe: the steps that bring one device type from its running
// program into the boot loader, once for restart mode (the operator switches
// the device on in ISP mode) and once for normal mode (the tool sends the
// entry). Steps are named; their values are rates, times and words.

#include <cstdint>
#include <span>
#include <string_view>

namespace isp {

// Cards on an address bus: the command each card takes after its address.
struct AddressEntryArgs {
  std::string_view command;
  std::string_view reply;
  std::string_view secondCommand;  // may be empty
  uint16_t normalDivisor;
  uint16_t restartDivisor;
  std::string_view secondReply;    // may be empty
};

// One attempt of a keyed entry: its rate, its word (sent high byte first) and parity.
struct KeyedAttempt {
  uint16_t divisor;
  uint16_t word;
  char parity;
};

// When an announcement's time limit applies.
enum class LimitWhen : uint8_t {
  Always,      // as given
  FullAuto,    // as given under FULLAUTO; otherwise no limit and the port reopened
  FinishWait,  // as given in a pass that waited for the device; otherwise no limit
};

// The announcement entry's six arguments.
struct AnnounceArgs {
  uint16_t a;  // divisor when skipping the announcement
  uint16_t b;  // divisor of the announcement
  bool skip;
  bool untimed;
  uint32_t timeoutMs;  // 0: no limit
  bool keep;           // keep the port as it is
};

// One step of an entry recipe.
enum class EntryOp : uint8_t {
  Open,              // value: divisor, no parity
  OpenForAttempt,    // value: divisor of the first attempt, other: of a retry
  Drain,             // value: ms
  Sleep,             // value: ms
  Wake,              // eight 0xFF
  Word,              // value: EntryWord
  SendKeyWord,       // the key, then EntryWord low byte first; value: pause
  SendKeyBWord,      // the second key, then EntryWord; value: pause
  SendKeyOfWord,     // the key of type `other`, then EntryWord; value: pause
  SendKey,           // the key alone; value: pause
  SendKeyTypeWord,   // the key, one byte holding the device type, then EntryWord
  SendKeyBytewise,   // the key and EntryWord one byte at a time; value: ms before each
  SendMessage,       // the entry message; value: pause
  CommandKey,        // the key as an ISP command
  ModemPrelude,      // "a", then "ate0\r" twice, 125 ms apart
  WakeAnswer,        // wake request, its answer, prefix + word + check byte
  WakeByteTrain,     // value: how many single 0xFF, each after a 50 ms drain
  SetCountdown,      // value: ms
  Await,             // value: ms (0: no limit); a missing "?" stops the pass
  AwaitOrGoOn,       // value: ms; "?" ends the recipe, its absence goes on
  AddLine,           // text: a step line
  ReportLastByte,    // text: a step line followed by the last byte received
  EnterIspWord,      // the entry handshake, entry word mode
  EnterIspSpeed,     // the entry handshake, speed byte mode
  Address,           // cards on an address bus
  Keyed,             // a key over rates and parities; value: restart divisor
  Tester,            // the tester entry
  Announce,          // the announcement entry
  Announce2,         // its second form
  SpeedHunt,         // the key at falling rates until "?" comes at 28800
  SpeedSteps,        // the key over three rates with a word for each
  MessageAttempts,   // the short message and the long one in turn
  SecureRequest,     // the encrypted request and its echo
  RelayMessage,      // the relay's own message, unframed
  Burst,             // value: divisor; 256 0xFF, then the entry sequence
  WakeBytesSequence, // two single 0xFF, then the entry sequence
  WakeBytesText,     // two single 0xFF, then text
  Challenge,         // the challenge line and its response
};

// The rates and words of the key over three rates (254, 255).
struct SpeedStepsArgs {
  uint8_t firstStep;
  uint16_t words[3];  // at 4800, 9600, 19200
};

struct EntryStep {
  EntryOp op;
  uint32_t value = 0;
  uint32_t other = 0;
  std::string_view text{};
  AnnounceArgs announce{};
  LimitWhen limitWhen = LimitWhen::Always;
  const AddressEntryArgs* address = nullptr;
  std::span<const KeyedAttempt> attempts{};
  const SpeedStepsArgs* steps = nullptr;
};

// The two ways in; a route without a restart form uses its normal one in both.
struct EntryRecipe {
  std::span<const EntryStep> restart;
  std::span<const EntryStep> normal;
};

// Named steps, so that recipes read as the routes do.
namespace step {
constexpr EntryStep Open(uint16_t divisor) { return {EntryOp::Open, divisor}; }
constexpr EntryStep OpenForAttempt(uint16_t first, uint16_t retry) {
  return {EntryOp::OpenForAttempt, first, retry};
}
constexpr EntryStep Drain(uint32_t ms) { return {EntryOp::Drain, ms}; }
constexpr EntryStep Sleep(uint32_t ms) { return {EntryOp::Sleep, ms}; }
constexpr EntryStep Wake() { return {EntryOp::Wake}; }
constexpr EntryStep Word(uint16_t word) { return {EntryOp::Word, word}; }
constexpr EntryStep SendKeyWord(uint32_t pause = 0) { return {EntryOp::SendKeyWord, pause}; }
constexpr EntryStep SendKeyBWord(uint32_t pause = 0) { return {EntryOp::SendKeyBWord, pause}; }
constexpr EntryStep SendKeyOfWord(uint16_t type, uint32_t pause = 0) {
  return {EntryOp::SendKeyOfWord, pause, type};
}
constexpr EntryStep SendKey(uint32_t pause = 0) { return {EntryOp::SendKey, pause}; }
constexpr EntryStep SendKeyTypeWord() { return {EntryOp::SendKeyTypeWord}; }
constexpr EntryStep SendKeyBytewise(uint32_t gapMs) { return {EntryOp::SendKeyBytewise, gapMs}; }
constexpr EntryStep SendMessage(uint32_t pause = 0) { return {EntryOp::SendMessage, pause}; }
constexpr EntryStep CommandKey() { return {EntryOp::CommandKey}; }
constexpr EntryStep ModemPrelude() { return {EntryOp::ModemPrelude}; }
constexpr EntryStep WakeAnswer() { return {EntryOp::WakeAnswer}; }
constexpr EntryStep WakeByteTrain(uint32_t count) { return {EntryOp::WakeByteTrain, count}; }
constexpr EntryStep SetCountdown(uint32_t ms) { return {EntryOp::SetCountdown, ms}; }
constexpr EntryStep Await(uint32_t ms) { return {EntryOp::Await, ms}; }
constexpr EntryStep AwaitOrGoOn(uint32_t ms) { return {EntryOp::AwaitOrGoOn, ms}; }
constexpr EntryStep AddLine(std::string_view text) { return {EntryOp::AddLine, 0, 0, text}; }
constexpr EntryStep ReportLastByte(std::string_view text) {
  return {EntryOp::ReportLastByte, 0, 0, text};
}
constexpr EntryStep EnterIspWord() { return {EntryOp::EnterIspWord}; }
constexpr EntryStep EnterIspSpeed() { return {EntryOp::EnterIspSpeed}; }
constexpr EntryStep Address(const AddressEntryArgs& args) {
  EntryStep s{EntryOp::Address};
  s.address = &args;
  return s;
}
constexpr EntryStep Keyed(uint16_t restartDivisor, std::span<const KeyedAttempt> attempts) {
  EntryStep s{EntryOp::Keyed, restartDivisor};
  s.attempts = attempts;
  return s;
}
constexpr EntryStep Tester() { return {EntryOp::Tester}; }
constexpr EntryStep Announce(AnnounceArgs args, LimitWhen when = LimitWhen::Always) {
  EntryStep s{EntryOp::Announce};
  s.announce = args;
  s.limitWhen = when;
  return s;
}
constexpr EntryStep Announce2(AnnounceArgs args, LimitWhen when = LimitWhen::Always) {
  EntryStep s{EntryOp::Announce2};
  s.announce = args;
  s.limitWhen = when;
  return s;
}
constexpr EntryStep SpeedHunt() { return {EntryOp::SpeedHunt}; }
constexpr EntryStep SpeedSteps(const SpeedStepsArgs& args) {
  EntryStep s{EntryOp::SpeedSteps};
  s.steps = &args;
  return s;
}
constexpr EntryStep MessageAttempts() { return {EntryOp::MessageAttempts}; }
constexpr EntryStep SecureRequest() { return {EntryOp::SecureRequest}; }
constexpr EntryStep RelayMessage() { return {EntryOp::RelayMessage}; }
constexpr EntryStep Burst(uint16_t divisor) { return {EntryOp::Burst, divisor}; }
constexpr EntryStep WakeBytesSequence() { return {EntryOp::WakeBytesSequence}; }
constexpr EntryStep WakeBytesText(std::string_view text) {
  return {EntryOp::WakeBytesText, 0, 0, text};
}
constexpr EntryStep Challenge() { return {EntryOp::Challenge}; }
}  // namespace step

}  // namespace isp
