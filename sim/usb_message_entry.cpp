// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/usb_message_entry.h"

#include <algorithm>
#include <string>

#include "sim/boot_loader.h"

namespace isp::sim {

void UsbMessageEntry::OnByte(uint8_t byte) {
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || entry->entryMessage.empty()) return;
  const ByteString& message = entry->entryMessage;
  recent_.push_back(byte);
  while (recent_.size() > message.size()) recent_.pop_front();
  // With both ends given, std::equal also compares lengths, so a window still shorter than the
  // message is no match.
  if (!std::equal(message.begin(), message.end(), recent_.begin(), recent_.end())) return;
  recent_.clear();
  const std::string word = ReadyWordOf(GetFamilyInfo(context_.options.family));
  ++context_.counters.readyWords;
  context_.output.Send(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(word.data()), word.size()),
      context_.options.timing.promptUs);
  context_.EnterAfterEntry(context_.output.Settings().baud);
}

}  // namespace isp::sim
