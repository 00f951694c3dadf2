// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/device_faults.h"

#include <algorithm>

namespace isp::sim {

FaultInjector::FaultInjector(DeviceFaults faults)
    : faults_(std::move(faults)), dice_(faults_.seed) {}

bool FaultInjector::Chance(double share) {
  // Returns before drawing, so a fault left at 0 does not disturb the dice for the others.
  if (share <= 0) return false;
  // 53 random bits as a fraction in [0, 1): the same on every platform,
  // unlike the standard distributions.
  const double roll = static_cast<double>(dice_() >> 11) * 0x1.0p-53;
  return roll < share;
}

FaultInjector::Mangled FaultInjector::Mangle(std::span<const uint8_t> bytes) {
  Mangled out;
  out.bytes.reserve(bytes.size());
  for (uint8_t byte : bytes) {
    if (Chance(faults_.dropSentBytes)) {
      ++out.dropped;
      continue;
    }
    if (Chance(faults_.corruptSentBytes)) {
      byte ^= static_cast<uint8_t>(1u << (dice_() % 8));
      ++out.corrupted;
    }
    out.bytes.push_back(byte);
  }
  return out;
}

bool FaultInjector::LoseNextAck() {
  ++acks_;
  const bool listed =
      std::find(faults_.lostAcks.begin(), faults_.lostAcks.end(), acks_) != faults_.lostAcks.end();
  // The dice come first so that a listed acknowledgement still uses up its draw when loseAcks is
  // set.
  return Chance(faults_.loseAcks) || listed;
}

bool FaultInjector::IgnoresWriteTo(uint32_t page) const {
  return std::find(faults_.ignoredWritePages.begin(), faults_.ignoredWritePages.end(), page) !=
         faults_.ignoredWritePages.end();
}

}  // namespace isp::sim
