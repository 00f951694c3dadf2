// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool side of erase, blank check and write, as a test drives a boot loader
// through the link: the family's unlock pair, mass erase, blank check, every
// page that is not blank, and the closing command. A driver for the link's
// own tests (page compare, verify), which run no cycle; the cycle's write
// step itself is tested through the cycle (sim/cycle_write_pages_test.cpp).

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "link/link.h"
#include "packages/page_address.h"
#include "packages/processor_family.h"
#include "packages/program_image.h"

namespace isp::test {

struct UnlockPair {
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
};

inline const UnlockPair* UnlockPairOf(Family family) {
  static const UnlockPair kStm32{{0x28, 0x45, 0x67, 0x01, 0x23}, {0x54, 0xCD, 0xEF, 0x89, 0xAB}};
  static const UnlockPair kP480{{0x03, 0xEB, 0xCA, 0x5E, 0x3A}, {0x79, 0x61, 0x72, 0x35, 0x80}};
  static const UnlockPair kP416{{0xCC, 0x23, 0x01, 0x67, 0x45}, {0xCC, 0xAB, 0x89, 0xEF, 0xCD}};
  static const std::map<Family, const UnlockPair*> kPairs = {
      {Family::P224, &kStm32}, {Family::P448, &kStm32},  {Family::P912, &kStm32},
      {Family::R960, &kStm32}, {Family::P1920, &kStm32}, {Family::P4032, &kStm32},
      {Family::P7968, &kStm32}, {Family::P480, &kP480},  {Family::P416, &kP416},
      {Family::P1984, &kP416}};
  auto it = kPairs.find(family);
  return it == kPairs.end() ? nullptr : it->second;
}

inline bool IsBasedFamily(const FamilyInfo& info) { return info.name.front() == 'B'; }

// True when every step was acknowledged and the blank check ended in "+".
inline bool EraseAndWrite(Link& link, const ProgramImage& image, const FamilyInfo& info) {
  if (!link.KeyExchange()) return false;
  if (const UnlockPair* pair = UnlockPairOf(info.family)) {
    if (!link.SendAcked(pair->first, false) || !link.SendAcked(pair->second, false)) return false;
  }
  link.SendTiming(16000);
  const std::vector<uint8_t> erase{'k'};
  if (!link.SendAcked(erase, true)) return false;

  link.SendTiming(5);
  link.SendCommand(std::vector<uint8_t>{0x95});
  for (;;) {
    link.State().Countdown = 2200;
    std::optional<uint8_t> b = link.AwaitByte();
    if (!b || *b == '-') return false;
    if (*b == '+') break;
  }

  link.SendTiming(65);
  const bool writeEveryPage = IsBasedFamily(info);
  for (uint32_t page = info.firstPageCompared; page < info.writeCount; ++page) {
    const uint8_t* bytes = image.data() + page * kPageSize;
    if (!writeEveryPage && std::all_of(bytes, bytes + kPageSize, [](uint8_t b) { return b == 0xFF; })) {
      continue;
    }
    std::vector<uint8_t> command{'#'};
    PageAddressBytes address = EncodePageAddress(info, page);
    command.insert(command.end(), address.bytes.begin(), address.bytes.begin() + address.size);
    command.insert(command.end(), bytes, bytes + kPageSize);
    if (!link.SendAcked(command, false)) return false;
  }
  return true;
}

}  // namespace isp::test
