// SPDX-License-Identifier: GPL-2.0-or-later
// The boot loader's memory commands: flash unlock, mass erase, blank check,
// page write, page values and the family's closing commands.

#include <algorithm>

#include "packages/page_value.h"
#include "sim/boot_loader.h"
#include "sim/boot_loader_commands.h"
#include "sim/device_routes.h"

namespace isp::sim {

namespace {

using enum Family;
using Bytes = std::span<const uint8_t>;

constexpr int kNewCommandModule = 500;  // from here on writes and erases use the new opcodes
constexpr uint8_t kPageWrite = '#';
constexpr uint8_t kPageWriteNew = 0x83;
constexpr uint8_t kMassErase = 'k';
constexpr uint8_t kMassEraseNew = 0x8B;
constexpr uint8_t kP5604EraseBank = 0x0B;
constexpr uint8_t kBlankCheck = 0x95;
constexpr uint8_t kPageValueLetter = 'L';
constexpr uint8_t kPageValueLetterWritten = 'C';
constexpr uint8_t kProgressDot = '.';
constexpr uint8_t kNotBlank = '-';
constexpr uint32_t kPagesPerDot = 2;

// Flash-controller key sequences, as the chips' makers publish them.
constexpr std::array<uint8_t, 5> kStmKey1{0x28, 0x45, 0x67, 0x01, 0x23};
constexpr std::array<uint8_t, 5> kStmKey2{0x54, 0xCD, 0xEF, 0x89, 0xAB};
constexpr std::array<uint8_t, 5> kP480Key1{0x03, 0xEB, 0xCA, 0x5E, 0x3A};
constexpr std::array<uint8_t, 5> kP480Key2{0x79, 0x61, 0x72, 0x35, 0x80};
constexpr std::array<uint8_t, 5> kP416Key1{0xCC, 0x23, 0x01, 0x67, 0x45};
constexpr std::array<uint8_t, 5> kP416Key2{0xCC, 0xAB, 0x89, 0xEF, 0xCD};
constexpr std::array<uint8_t, 2> kR4096Key1{0x49, 0x57};        // "IW"
constexpr std::array<uint8_t, 3> kR4096Key2{0x49, 0x4C, 0x39};  // "IL9"
constexpr std::array<uint8_t, 5> kType262Key1{0x30, 0x9F, 0x1B, 0xDB, 0xCC};
constexpr std::array<uint8_t, 5> kType262Key2{0x19, 0x55, 0x35, 0x42, 0x87};

constexpr std::array<uint8_t, 2> kErasePreparation{0x1D, 0x12};
constexpr std::array<uint8_t, 2> kWriteEnd{0x1D, 0x00};
constexpr std::array<uint8_t, 1> kBasedClosing{'2'};
constexpr std::array<uint8_t, 3> kB800Closing{0xCC, 0x56, 0xAE};
constexpr std::array<uint8_t, 9> kLargeClosing{0xCC, 0x23, 0x01, 0x67, 0x45,
                                               0xAB, 0x89, 0xEF, 0xCD};

// Spans into the constant arrays above, which last as long as the program, so a pair may be
// returned and kept.
struct UnlockPair {
  Bytes first;
  Bytes second;
};

bool OneOf(Family f, std::initializer_list<Family> families) {
  return std::find(families.begin(), families.end(), f) != families.end();
}

bool OneOf(uint16_t type, std::initializer_list<uint16_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The key pairs that open this device's flash for erasing.
std::vector<UnlockPair> UnlockPairsOf(uint16_t type, Family family) {
  std::vector<UnlockPair> pairs;
  if (type == 262) pairs.push_back({kType262Key1, kType262Key2});
  // These types get no key by family, so the list is empty and MassErase does not hold them
  // locked.
  if (OneOf(type, {26, 100, 105, 160})) return pairs;
  // From here on the first match wins: type 203 gets these keys whatever its family. Type 262
  // keeps the pair added above and may gain its family's as well.
  if (OneOf(family, {P224, P448, P912, R960, P1920, P4032, P7968}) ||
      (type >= 201 && type <= 207)) {
    pairs.push_back({kStmKey1, kStmKey2});
  } else if (family == P480) {
    pairs.push_back({kP480Key1, kP480Key2});
  } else if (OneOf(family, {P416, P1984})) {
    pairs.push_back({kP416Key1, kP416Key2});
  } else if (family == R4096) {
    pairs.push_back({kR4096Key1, kR4096Key2});
  }
  return pairs;
}

// Commands that only need an acknowledgement on this device.
std::vector<Bytes> PlainCommandsOf(uint16_t type, Family family) {
  std::vector<Bytes> commands;
  if (type == 49 || type == 92) {
    commands.push_back(kErasePreparation);
    commands.push_back(kWriteEnd);
  }
  if (OneOf(family, {B50, B64, B264, B1040, B256, B512, B1024})) commands.push_back(kBasedClosing);
  if (family == B800) commands.push_back(kB800Closing);
  if (family == P8064 || family == P16256) commands.push_back(kLargeClosing);
  return commands;
}

}  // namespace

std::size_t BootLoader::AddressSize() const {
  return context_.flash.Info().addressForm == AddressForm::A16 ? 2 : 3;
}

// A24B is sent high byte first, the other forms low byte first: 0x012345 comes as 01 23 45 or as
// 45 23 01. The result is empty when the length is wrong or the flash has no page at that address.
std::optional<uint32_t> BootLoader::AddressedPage(Bytes addressBytes) const {
  if (addressBytes.size() != AddressSize()) return std::nullopt;
  uint32_t address = 0;
  if (context_.flash.Info().addressForm == AddressForm::A24B) {
    for (uint8_t b : addressBytes) address = address << 8 | b;
  } else {
    // The test sees i before it is lowered, so index 0 is read and the loop ends there.
    for (std::size_t i = addressBytes.size(); i-- > 0;) address = address << 8 | addressBytes[i];
  }
  return context_.flash.PageAt(address);
}

bool BootLoader::UnlockStep(Bytes command) {
  for (const UnlockPair& pair :
       UnlockPairsOf(context_.options.deviceType, context_.options.family)) {
    if (SameBytes(command, pair.first)) {
      unlockStep_ = std::max(unlockStep_, 1);
      Ack();
      return true;
    }
    if (SameBytes(command, pair.second)) {
      // The second key opens the flash only after the first.
      if (unlockStep_ >= 1) {
        unlockStep_ = 2;
        ++context_.counters.unlockPairs;
      }
      Ack();
      return true;
    }
  }
  return false;
}

bool BootLoader::FixedAcknowledged(Bytes command) {
  for (Bytes known : PlainCommandsOf(context_.options.deviceType, context_.options.family)) {
    if (SameBytes(command, known)) {
      Ack();
      return true;
    }
  }
  return false;
}

bool BootLoader::MassErase(Bytes command) {
  // Each module knows one opcode: from 5.00 on the old letter is turned down, and an unreadable
  // version, counted as 0, keeps to the old one.
  const uint8_t opcode = moduleVersion_ >= kNewCommandModule ? kMassEraseNew : kMassErase;
  const bool bank = context_.options.family == P5604;
  const bool matches =
      bank ? command.size() == 2 && command[1] == kP5604EraseBank : command.size() == 1;
  if (!matches || command[0] != opcode) return false;
  // Devices without key pairs are not locked, even if the option asks for it, since no command
  // could open them.
  const bool locked = context_.options.eraseNeedsUnlock && unlockStep_ != 2 &&
                      !UnlockPairsOf(context_.options.deviceType, context_.options.family).empty();
  if (locked) {
    // The command was understood, so it is not counted as unknown, but the tool gets no answer.
    ++context_.counters.erasesRefused;
    return true;
  }
  context_.flash.EraseProgramArea();
  ++context_.counters.erases;
  // The program area has been erased by now; the erase time holds back just this answer and those
  // queued after it.
  Ack(context_.options.timing.eraseUs);
  return true;
}

bool BootLoader::BlankCheck(Bytes command) {
  if (command.size() != 1 || command[0] != kBlankCheck) return false;
  ++context_.counters.blankChecks;
  const FlashMemory& flash = context_.flash;
  const uint32_t dotUs = context_.options.timing.blankCheckDotUs;
  std::vector<uint8_t> dots;
  auto flushDots = [&] {
    if (!dots.empty()) Reply(dots);
    dots.clear();
  };
  for (uint32_t page = flash.FirstProgramPage(); page < flash.ProgramPageEnd();
       page += kPagesPerDot) {
    // Cut at the end of the area so that an odd count works: pages 4 to 8 are checked as 4-5, 6-7
    // and 8, which makes three dots.
    const uint32_t end = std::min(page + kPagesPerDot, flash.ProgramPageEnd());
    for (uint32_t p = page; p < end; ++p) {
      if (!flash.IsPageBlank(p)) {
        // Sends the dots of the blank pages before the failure sign, to keep the order.
        flushDots();
        const uint8_t notBlank = kNotBlank;
        Reply(Bytes(&notBlank, 1), dotUs);
        return true;
      }
    }
    // With no time per dot they are gathered into one message. Otherwise each is sent by itself
    // and adds dotUs to the busy time, so from an idle start with 1000 they leave after 1000,
    // 2000, 3000 and so on.
    if (dotUs == 0) {
      dots.push_back(kProgressDot);
    } else {
      const uint8_t dot = kProgressDot;
      Reply(Bytes(&dot, 1), dotUs);
    }
  }
  flushDots();
  // This fault shows after a full row of dots: the pages are blank but the closing answer says
  // otherwise.
  if (context_.faults.Faults().blankCheckFails) {
    const uint8_t notBlank = kNotBlank;
    Reply(Bytes(&notBlank, 1));
    return true;
  }
  Ack();
  return true;
}

bool BootLoader::PageWrite(Bytes command) {
  const uint8_t opcode = moduleVersion_ >= kNewCommandModule ? kPageWriteNew : kPageWrite;
  const std::size_t addressSize = AddressSize();
  // The exact size also guards the fixed-size span below, which reads kPageSize bytes from just
  // behind the address.
  if (command.size() != 1 + addressSize + kPageSize || command[0] != opcode) return false;
  const std::optional<uint32_t> page = AddressedPage(command.subspan(1, addressSize));
  // Pages below the program area are refused in silence, though PageRequest will still give their
  // values.
  if (!page || *page < context_.flash.FirstProgramPage()) {
    ++context_.counters.writesRefused;
    return true;
  }
  FaultInjector& faults = context_.faults;
  if (faults.UnplugsAt(*page)) {
    context_.output.Unplug();
    return true;
  }
  if (faults.IgnoresWriteTo(*page)) {
    // The page keeps its old contents, yet the write is acknowledged below like a good one.
    ++context_.counters.writesIgnored;
  } else {
    const std::span<const uint8_t, kPageSize> bytes(command.data() + 1 + addressSize, kPageSize);
    if (WritesMemoryItself(context_.options.deviceType)) {
      context_.flash.ReplacePage(*page, bytes);
    } else {
      context_.flash.ProgramPage(*page, bytes);
    }
    ++context_.counters.pageWrites;
  }
  Ack(context_.options.timing.pageWriteUs);
  // Comes after the acknowledgement, so this page's answer is queued before the device goes quiet.
  if (faults.SilentAfterPage(*page)) context_.output.FallSilent();
  return true;
}

bool BootLoader::PageRequest(Bytes command) {
  const std::size_t addressSize = AddressSize();
  if (command.size() != 1 + addressSize ||
      (command[0] != kPageValueLetter && command[0] != kPageValueLetterWritten)) {
    return false;
  }
  const std::optional<uint32_t> page = AddressedPage(command.subspan(1));
  if (!page) return true;  // no such page: no answer
  ++context_.counters.pageRequests;
  // "C" asks for the value a freshly written page proves itself with.
  const bool written = command[0] == kPageValueLetterWritten;
  const FlashMemory& flash = context_.flash;
  const PageValueSource source = PageValueSourceFor(flash.Info(), *page, written);
  const uint32_t value = flash.PageValue(*page, source, context_.values.pageValueSeed);
  // Highest byte first: 0x12345678 is sent as 12 34 56 78.
  const std::array<uint8_t, 4> reply{static_cast<uint8_t>(value >> 24),
                                     static_cast<uint8_t>(value >> 16),
                                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Reply(reply);
  return true;
}

}  // namespace isp::sim
