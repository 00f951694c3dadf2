// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/bare_key_entry.h"

#include <algorithm>

namespace isp::sim {

void BareKeyEntry::OnByte(uint8_t byte) {
  const uint16_t keyType =
      context_.route.keyType != 0 ? context_.route.keyType : context_.options.deviceType;
  const EntryValues* entry = FindEntryValues(context_.values, keyType);
  if (!entry || entry->key.empty()) return;
  const ByteString& key = entry->key;
  recent_.push_back(byte);
  while (recent_.size() > key.size()) recent_.pop_front();
  // Unequal until enough bytes are held, since differing lengths do not compare equal.
  if (!std::equal(key.begin(), key.end(), recent_.begin(), recent_.end())) return;
  recent_.clear();
  context_.EnterAfterEntry(context_.output.Settings().baud);
}

}  // namespace isp::sim
