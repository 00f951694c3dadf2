// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sequence_entry.h"

#include <algorithm>

namespace isp::sim {

namespace {

constexpr uint8_t kBurstByte = 0xFF;

}  // namespace

void SequenceEntry::OnByte(uint8_t byte) {
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || entry->entrySequence.empty()) return;
  const ByteString& sequence = entry->entrySequence;
  const std::size_t burst = context_.route.burstBytes;
  recent_.push_back(byte);
  while (recent_.size() > burst + sequence.size()) recent_.pop_front();
  // With a burst of 4 and a sequence of 3, nothing is compared before the seventh byte; surplus
  // leading 0xFF bytes just slide out.
  if (recent_.size() < burst + sequence.size()) return;
  const bool burstHeard = std::all_of(recent_.begin(), recent_.begin() + burst,
                                      [](uint8_t b) { return b == kBurstByte; });
  if (!burstHeard || !std::equal(sequence.begin(), sequence.end(), recent_.begin() + burst)) return;
  recent_.clear();
  context_.EnterAfterEntry(context_.output.Settings().baud);
}

}  // namespace isp::sim
