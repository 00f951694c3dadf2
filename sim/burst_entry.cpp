// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/burst_entry.h"

#include <algorithm>

namespace isp::sim {

BurstEntry::BurstEntry(const ProgramContext& context) : context_(context) {
  const DeviceRoute& route = context.route;
  std::vector<uint8_t> sequence(route.burstText.begin(), route.burstText.end());
  if (sequence.empty()) {
    if (const EntryValues* entry = FindEntryValues(context.values, context.options.deviceType))
      sequence = entry->entrySequence;
  }
  if (sequence.empty()) return;
  expected_.assign(route.burstLength, kWakeUpByte);
  expected_.insert(expected_.end(), sequence.begin(), sequence.end());
}

void BurstEntry::OnByte(uint8_t byte) {
  if (expected_.empty()) return;
  // Extra wake-up bytes do no harm: with a run of 3, a fourth pushes the oldest out and the window
  // still matches.
  recent_.push_back(byte);
  while (recent_.size() > expected_.size()) recent_.pop_front();
  if (!std::equal(expected_.begin(), expected_.end(), recent_.begin(), recent_.end())) return;
  recent_.clear();
  context_.EnterAfterEntry(context_.output.Settings().baud);
}

}  // namespace isp::sim
