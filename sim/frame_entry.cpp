// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/frame_entry.h"

#include <algorithm>

namespace isp::sim {

FrameEntry::FrameEntry(const ProgramContext& context)
    : context_(context), scrambler_(context.values.scramblerC1), reader_(scrambler_) {}

void FrameEntry::OnByte(uint8_t byte) {
  if (reader_.Push(byte) != FrameEvent::Command) return;
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || entry->key.empty()) return;
  const std::vector<uint8_t>& command = reader_.Command();
  // Lengths must match too, so a longer command beginning with the key is ignored.
  if (!std::equal(entry->key.begin(), entry->key.end(), command.begin(), command.end())) return;
  reader_.Reset();
  context_.EnterAfterEntry(context_.output.Settings().baud);
}

}  // namespace isp::sim
