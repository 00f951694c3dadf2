// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/permission_message.h"

#include <algorithm>
#include <bit>

namespace isp {
namespace {

constexpr uint8_t kSpace = 0x20;

void Append(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void PadTo(std::vector<uint8_t>& out, size_t length) {
  if (out.size() < length) out.resize(length, kSpace);
}

void AppendCheck(std::vector<uint8_t>& out, uint32_t check) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(check >> shift));
}

uint8_t TableByte(const std::array<uint8_t, 7>& table, size_t position) { return table[position % 7]; }

}  // namespace

// Rotating after each addition makes the result depend on byte order: from seed 0, the bytes 1, 2
// give 2 and then 8, while 2, 1 give 4 and then 10.
uint32_t MessageCheck(uint32_t seed, std::span<const uint8_t> bytes) {
  uint32_t check = seed;
  for (uint8_t byte : bytes) check = std::rotl(check + byte, 1);
  return check;
}

// The first carry is the message length modulo 256, later ones the scrambled byte before, so a
// change runs on into the bytes behind it. Positions count from 1: the first byte uses table[1],
// the seventh table[0].
std::vector<uint8_t> ScrambleMessage(const std::array<uint8_t, 7>& table, std::span<const uint8_t> plain) {
  std::vector<uint8_t> out(plain.size());
  uint8_t carry = static_cast<uint8_t>(plain.size());
  for (size_t i = 1; i <= plain.size(); ++i) {
    uint8_t x = std::rotl(plain[i - 1], 1);
    x = static_cast<uint8_t>(x + carry);
    x ^= TableByte(table, i);
    x = static_cast<uint8_t>(x + i);
    out[i - 1] = x;
    carry = x;
  }
  return out;
}

std::vector<uint8_t> DescrambleMessage(const std::array<uint8_t, 7>& table,
                                       std::span<const uint8_t> scrambled) {
  std::vector<uint8_t> out(scrambled.size());
  uint8_t carry = static_cast<uint8_t>(scrambled.size());
  for (size_t i = 1; i <= scrambled.size(); ++i) {
    uint8_t x = static_cast<uint8_t>(scrambled[i - 1] - i);
    x ^= TableByte(table, i);
    x = static_cast<uint8_t>(x - carry);
    out[i - 1] = std::rotr(x, 1);
    // The carry is the received byte, not the restored one, because ScrambleMessage carried its
    // output forward.
    carry = scrambled[i - 1];
  }
  return out;
}

std::vector<uint8_t> BuildQuery(const SharedValues& values, const Nonce& nonce) {
  std::vector<uint8_t> out(nonce.begin(), nonce.end());
  Append(out, values.queryPhrase);
  Append(out, values.identificationPhrase);
  PadTo(out, kPackageDescriptionEnd);
  AppendCheck(out, MessageCheck(values.messageCheckSeed, std::span(out).first(kCheckedRequestBytes)));
  return out;
}

std::vector<uint8_t> BuildReleaseRequest(const SharedValues& values, const Nonce& nonce,
                                         std::string_view deviceDescription,
                                         std::string_view packageDescription) {
  std::vector<uint8_t> out(nonce.begin(), nonce.end());
  Append(out, values.releasePhrase);
  Append(out, deviceDescription);
  // PadTo never cuts: the package description starts at 124 only while the text so far fits, and
  // starts later behind a longer one.
  PadTo(out, kDeviceDescriptionEnd);
  Append(out, packageDescription);
  PadTo(out, kPackageDescriptionEnd);
  // Long descriptions are cut so that the check still fits the longest message.
  out.resize(std::min(out.size(), kMaxPermissionMessage - 4));
  AppendCheck(out, MessageCheck(values.messageCheckSeed, std::span(out).first(kCheckedRequestBytes)));
  return out;
}

std::string ReleaseDescription(std::string_view hardwareName, std::string_view versionText) {
  return std::string(hardwareName) + " v" + std::string(versionText.substr(0, kMaxDescribedVersion));
}

bool ValidReply(const SharedValues& values, const Nonce& nonce, std::span<const uint8_t> received) {
  // The fixed offsets below rely on this length: nonce at 4 to 15, phrase at 16 to 27, check at 28
  // to 31.
  if (received.size() != kReplyLength) return false;
  const std::vector<uint8_t> plain = DescrambleMessage(values.scrambleTable, received);
  const auto echoed = std::span(plain).subspan(4, nonce.size());
  const auto phrase = std::span(plain).subspan(16, 12);
  uint32_t carried = 0;
  // Low byte first, as AppendCheck writes it: 78 56 34 12 reads as 0x12345678.
  for (int i = 3; i >= 0; --i) carried = carried << 8 | plain[28 + static_cast<size_t>(i)];
  return std::equal(echoed.begin(), echoed.end(), nonce.begin()) &&
         values.answerPhrase.size() == phrase.size() &&
         std::equal(phrase.begin(), phrase.end(), values.answerPhrase.begin()) &&
         MessageCheck(values.messageCheckSeed, std::span(plain).first(kReplyCheckedBytes)) == carried;
}

}  // namespace isp
