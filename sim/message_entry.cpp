// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/message_entry.h"

#include <algorithm>
#include <vector>

namespace isp::sim {

void MessageEntry::OnByte(uint8_t byte) {
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry) return;
  const SerialSettings heard = context_.output.Settings();
  const auto line =
      std::find_if(context_.route.messageLines.begin(), context_.route.messageLines.end(),
                   [&](const MessageLine& l) { return l.at == heard; });
  if (line == context_.route.messageLines.end()) return;
  const ByteString& plain =
      line->kind == EntryMessageKind::Fast ? entry->fastEntryMessage : entry->entryMessage;
  // An empty message with no burst before it would equal the emptied window and enter on any byte.
  if (plain.empty()) return;
  std::vector<uint8_t> message;
  if (line->afterWake) message.assign(kWakeUpCount, kWakeUpByte);
  message.insert(message.end(), plain.begin(), plain.end());

  recent_.push_back(byte);
  while (recent_.size() > message.size()) recent_.pop_front();
  // This form of equal also compares the lengths, so a window that is still filling up can't
  // match.
  if (!std::equal(message.begin(), message.end(), recent_.begin(), recent_.end())) return;
  recent_.clear();
  context_.EnterAfterEntry(heard.baud);
}

}  // namespace isp::sim
