// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool's entry bytes put together by hand for the device tests: runs of
// 0xFF, the shared keys, messages and sequences of a type, texts, and all
// of them one after the other.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "support/bytes.h"

namespace isp::sim::scripted {

using Bytes = std::vector<uint8_t>;

inline Bytes Ff(std::size_t count) { return Bytes(count, 0xFF); }
inline Bytes Wake() { return Ff(8); }  // the wake-up burst

inline const EntryValues& EntryOf(uint16_t type) {
  static const EntryValues none;
  const EntryValues* entry = FindEntryValues(BuiltInSharedValues(), type);
  return entry ? *entry : none;
}
inline Bytes KeyOf(uint16_t type) { return EntryOf(type).key; }
inline Bytes KeyBOf(uint16_t type) { return EntryOf(type).keyB; }
inline Bytes MessageOf(uint16_t type) { return EntryOf(type).entryMessage; }
inline Bytes SequenceOf(uint16_t type) { return EntryOf(type).entrySequence; }
inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

using test::Concat;

}  // namespace isp::sim::scripted
