// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/option_registers.h"

#include <algorithm>

#include "packages/image_fingerprint.h"
#include "sim/boot_loader_commands.h"

namespace isp::sim {

namespace {

using Bytes = std::span<const uint8_t>;
using enum Family;

constexpr uint8_t kRegionCommand = 0xDD;
constexpr std::size_t kRegionWriteSize = 17;  // DD, "REG", 8 registers, AA, 4 check bytes
constexpr uint8_t kRegionEnd = 0xAA;
constexpr std::array<uint8_t, 3> kRegionName{'R', 'E', 'G'};
constexpr std::size_t kRegionRecordSize = 12;
constexpr uint8_t kRegisterQuery = 0x35;  // "5"
constexpr uint8_t kWriteOptions = 0x33;  // "3"
constexpr uint8_t kRefusal = 0x2D;

// The protection byte of B256 and B512 reads 0xAA when protected; the other
// based families read 0xAA when open.
constexpr uint8_t kProtectionMark = 0xAA;

struct PairCommand {
  std::array<uint8_t, 7> first;
  std::array<uint8_t, 7> second;
};
constexpr PairCommand kUnlockB256{{0x19, 0x24, 0x86, 0xEB, 0x03, 0x97, 0x38},
                                  {0x06, 0x15, 0x40, 0x95, 0x28, 0x04, 0xCC}};
constexpr PairCommand kUnlockBased{{0x02, 0x93, 0x13, 0xCD, 0x19, 0x72, 0x45},
                                   {0x25, 0x48, 0x93, 0x80, 0x33, 0x01, 0xFC}};

constexpr std::array<uint8_t, 2> kLegacyPreparation1{0x38, 0x56};  // "8V"
constexpr std::array<uint8_t, 2> kLegacyPreparation2{0x36, 0xAE};
constexpr std::array<uint8_t, 3> kLegacyAnswer{0x05, 0xAE, 0x82};

constexpr std::array<uint8_t, 23> kLiftP1985{0xB1, 0x45, 0x67, 0x01, 0x23, 0xCD, 0xEF, 0x89,
                                             0xAB, 0x45, 0x67, 0x01, 0x23, 0xCD, 0xEF, 0x89,
                                             0xAB, 0xBB, 0x00, 0x00, 0x00, 0x03, 0xD9};
constexpr std::array<uint8_t, 6> kP1985Open{0xD9, 0x02, 0xFF, 0xFF, 0xFF, 0xFC};
constexpr uint8_t kP1985ProtectedFirst = 0xA5;

constexpr std::array<uint8_t, 9> kLiftP8064{0xA5, 0x3B, 0x2A, 0x19, 0x08, 0x7F, 0x6E, 0x5D, 0x4C};

struct NamedRegion {
  char letter;
  RegionRegisters registers;
};
constexpr std::array<NamedRegion, 4> kRegionPresets{{
    {'W', {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'B', {0xFE, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'G', {0x00, 0x00, 0xFC, 0xFF, 0x07, 0x00, 0x00, 0x00}},
    {'Y', {0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x7F, 0x00}},
}};

bool IsBasedFamily(Family f) {
  return f == B50 || f == B64 || f == B264 || f == B800 || f == B1000 || f == B1040 || f == B256 ||
         f == B512 || f == B1024;
}
bool IsPlainOptionFamily(Family f) { return f == B256 || f == B512; }

uint32_t Transform(const WordTransform& t, uint32_t value) {
  for (int round = 0; round < t.rounds; ++round) {
    value ^= t.xorValue;
    value += t.addValue;
    // The outer remainder is for a rotation of 0: it turns a shift by 32, which is undefined, into
    // a shift by 0, and the value comes out unchanged. Rotations must stay between 0 and 31.
    value = value << t.rotate | value >> ((32 - t.rotate) % 32);
  }
  return value;
}

}  // namespace

// The letter must match exactly; a lower-case one gives none.
std::optional<RegionRegisters> RegionPreset(char letter) {
  for (const NamedRegion& preset : kRegionPresets) {
    if (preset.letter == letter) return preset.registers;
  }
  return std::nullopt;
}

OptionRegisterModel::OptionRegisterModel(const OptionRegisterSetup& setup)
    : setup_(setup),
      region_(setup.regionRegisters),
      optionBytes_(setup.optionBytes),
      protected_(setup.memoryProtected) {}

OptionRegisterModel::Answer OptionRegisterModel::Handle(Bytes command) {
  // The handlers read command[0] without a test of their own and rely on this one.
  if (command.empty()) return {};
  Answer answer = RegionCommand(command);
  // Once the region handler has taken a command, even one it turns down, the family handlers don't
  // see it.
  if (answer.handled) return answer;
  if (IsBasedFamily(setup_.family)) return BasedFamilyCommand(command);
  if (setup_.family == R224 || setup_.family == R448) return LegacyFamilyCommand(command);
  return ChipRegisterCommand(command);
}

OptionRegisterModel::Answer OptionRegisterModel::RegionCommand(Bytes command) {
  Answer answer;
  // Modules below version 500 leave this command to the family handlers, as happens with a length
  // other than 1 or 17.
  if (setup_.moduleVersion < 500 || command[0] != kRegionCommand) return answer;
  if (command.size() == 1) {
    answer.handled = true;
    // Twelve bytes: three for the name, eight registers and the end mark.
    answer.reply.resize(kRegionRecordSize);
    std::copy(kRegionName.begin(), kRegionName.end(), answer.reply.begin());
    std::copy(region_.begin(), region_.end(), answer.reply.begin() + kRegionName.size());
    answer.reply.back() = kRegionEnd;
    return answer;
  }
  if (command.size() != kRegionWriteSize) return answer;
  // Set before the checks, so a bad write counts as taken but gets neither a reply nor an
  // acknowledgement. regionCheck_ stays as it was, and the next try is measured against the same
  // value.
  answer.handled = true;
  // The tool advances the shared check before each write; the write counts
  // only with the value this boot loader expects next.
  const uint32_t expected = Transform(setup_.checkTransform, regionCheck_);
  // The check travels with its highest byte first: 12 34 56 78 is read as 0x12345678.
  const uint32_t received = uint32_t{command[13]} << 24 | uint32_t{command[14]} << 16 |
                            uint32_t{command[15]} << 8 | command[16];
  const bool wellFormed =
      command[1] == 'R' && command[2] == 'E' && command[3] == 'G' && command[12] == kRegionEnd;
  if (received != expected || !wellFormed) return answer;
  std::copy(command.begin() + 4, command.begin() + 12, region_.begin());
  // The check moves on from the value just accepted, not from the old one. The reply carries the
  // result, which is the starting point for the next write's expected value.
  regionCheck_ = Transform(setup_.checkTransform, expected ^ 0xA5C3E187u);
  answer.reply = {static_cast<uint8_t>(regionCheck_ >> 24),
                  static_cast<uint8_t>(regionCheck_ >> 16), static_cast<uint8_t>(regionCheck_ >> 8),
                  static_cast<uint8_t>(regionCheck_)};
  return answer;
}

std::vector<uint8_t> OptionRegisterModel::BasedFamilyReply() const {
  const bool plain = IsPlainOptionFamily(setup_.family);
  std::vector<uint8_t> reply;
  const bool markMeansProtected = plain;
  // The comparison covers both meanings of the mark: protected B256 and B512 give AA and open ones
  // 00, while for the other based families open gives AA and protected 00.
  reply.push_back(protected_ == markMeansProtected ? kProtectionMark : 0x00);
  for (uint8_t option : optionBytes_) {
    reply.push_back(option);
    // Outside B256 and B512 each option is followed by its complement, so 0xF0 goes out as F0 0F.
    if (!plain) reply.push_back(static_cast<uint8_t>(~option));
  }
  ImageFingerprint fingerprint;
  // The fingerprint covers the protection byte and the options with their complements, so it must
  // be taken before its own two bytes are appended.
  fingerprint.Start();
  for (uint8_t b : reply) fingerprint.Add(b);
  reply.push_back(fingerprint.H);
  reply.push_back(fingerprint.L);
  return reply;
}

OptionRegisterModel::Answer OptionRegisterModel::BasedFamilyCommand(Bytes command) {
  Answer answer;
  const bool plain = IsPlainOptionFamily(setup_.family);
  const PairCommand& unlock = plain ? kUnlockB256 : kUnlockBased;
  const std::array<uint8_t, 2> lift{0x34, static_cast<uint8_t>(plain ? 0x00 : 0xAA)};
  if (SameBytes(command, unlock.first) || SameBytes(command, unlock.second)) {
    answer.handled = answer.acknowledge = true;
  } else if (command.size() == 1 && command[0] == kRegisterQuery) {
    answer.handled = true;
    answer.reply = BasedFamilyReply();
  } else if (SameBytes(command, lift)) {
    answer.handled = answer.acknowledge = true;
    LiftProtection();
  } else if (command[0] == kWriteOptions &&
             command.size() == 1 + kOptionByteCount * (plain ? 1 : 2)) {
    answer.handled = true;
    std::array<uint8_t, kOptionByteCount> written{};
    for (std::size_t k = 0; k < kOptionByteCount; ++k) {
      written[k] = command[1 + k * (plain ? 1 : 2)];
      if (!plain && command[2 + k * 2] != static_cast<uint8_t>(~written[k])) return answer;
    }
    optionBytes_ = written;
    answer.acknowledge = true;
  }
  return answer;
}

OptionRegisterModel::Answer OptionRegisterModel::LegacyFamilyCommand(Bytes command) {
  Answer answer;
  if (SameBytes(command, kLegacyPreparation1) || SameBytes(command, kLegacyPreparation2)) {
    answer.handled = answer.acknowledge = true;
  } else if (command.size() == 1 && command[0] == kRegisterQuery) {
    answer.handled = true;
    answer.reply.assign(kLegacyAnswer.begin(), kLegacyAnswer.end());
  }
  return answer;
}

OptionRegisterModel::Answer OptionRegisterModel::ChipRegisterCommand(Bytes command) {
  Answer answer;
  const Family f = setup_.family;
  const uint8_t op = command[0];
  if (f == P416 || f == P1984) {
    const uint8_t third = f == P416 ? 0xF8 : 0xFC;
    const uint8_t first = protected_ ? 0x00 : 0x01;
    const bool newModule = setup_.moduleVersion >= 200;
    if (command.size() != 1) return answer;
    if (op == (newModule ? 0xA0 : 0xB1)) {
      answer.handled = true;
      answer.reply =
          newModule ? std::vector<uint8_t>{first, 0xF8, third} : std::vector<uint8_t>{first, third};
    } else if (op == (newModule ? 0xA1 : 0xB2)) {
      answer.handled = answer.acknowledge = true;
      LiftProtection();
    } else if ((newModule && (op == 0xA2 || op == 0xA3)) || (!newModule && op == 0xB3)) {
      answer.handled = answer.acknowledge = true;
    }
  } else if (f == P1985 || f == P5604) {
    if (command.size() == 1 && op == 0xB0) {
      answer.handled = true;
      answer.reply.assign(kP1985Open.begin(), kP1985Open.end());
      if (protected_) answer.reply[0] = kP1985ProtectedFirst;
    } else if (SameBytes(command, kLiftP1985)) {
      // No acknowledgement: the chip wipes itself and restarts.
      answer.handled = answer.restart = answer.eraseMemory = true;
      LiftProtection();
    }
  } else if (f == P8064 || f == P8096 || f == P16256) {
    if (command.size() == 1 && op == 0xA4) {
      answer.handled = true;
      answer.reply = {protected_ ? kRefusal : kAck};
    } else if (SameBytes(command, kLiftP8064)) {
      answer.handled = answer.acknowledge = true;
      LiftProtection();
    }
  }
  return answer;
}

}  // namespace isp::sim
