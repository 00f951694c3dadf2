// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/key_entry.h"

#include <algorithm>
#include <array>

namespace isp::sim {

namespace {

constexpr std::size_t kLongestKeyRequest = 64;

// A speed byte other than 0 asks for the answer at 19200 after a pause.
constexpr uint32_t kSlowAnswerRate = 19200;
constexpr std::array<uint8_t, 2> kSlowSpeedBytes{3, 12};

}  // namespace

const KeyLine* KeyEntry::ListeningLine() const {
  const std::vector<KeyLine>& lines = KeyLinesOf(context_.route);
  const SerialSettings heard = context_.output.Settings();
  // A set attempt picks one line by its index, with no fallback: if the index is out of range or
  // the line has other settings, the program stays silent.
  if (const std::optional<uint8_t> attempt = context_.options.listenAttempt) {
    if (*attempt < lines.size() && lines[*attempt].at == heard) return &lines[*attempt];
    return nullptr;
  }
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const KeyLine& l) { return l.at == heard; });
  return line == lines.end() ? nullptr : &*line;
}

std::optional<std::vector<uint8_t>> KeyEntry::Expected(const KeyLine& line) const {
  const DeviceRoute& route = context_.route;
  // The line's own type comes before the route's, and the route's before the device type; 0 means
  // not set.
  const uint16_t keyType = line.keyOfType != 0 ? line.keyOfType
                           : route.keyType != 0 ? route.keyType
                                                : context_.options.deviceType;
  std::vector<uint8_t> expected;
  if (route.wakeFirst) expected.assign(kWakeUpCount, kWakeUpByte);
  if (!route.keyless) {
    const EntryValues* entry = FindEntryValues(context_.values, keyType);
    if (!entry) return std::nullopt;
    const ByteString& key = line.secondKey ? entry->keyB : entry->key;
    // Without this, a route with no wake-up burst, type byte or word would expect nothing, and
    // Heard would accept the first byte.
    if (key.empty()) return std::nullopt;
    expected.insert(expected.end(), key.begin(), key.end());
  }
  // This is the low byte of the device type, even where the key was looked up under another type:
  // 0x0123 sends 0x23.
  if (route.typeByteAfterKey) expected.push_back(static_cast<uint8_t>(context_.options.deviceType));
  if (mode_ == EntryMode::KeyWord) {
    const uint8_t low = static_cast<uint8_t>(line.word);
    const uint8_t high = static_cast<uint8_t>(line.word >> 8);
    // A word of 0x1234 is expected as 34 12 with the low byte first, otherwise as 12 34.
    if (route.wordOrder == WordOrder::LowFirst) {
      expected.insert(expected.end(), {low, high});
    } else {
      expected.insert(expected.end(), {high, low});
    }
  }
  return expected;
}

// Only the tail counts, so noise before the request does no harm. The size test comes first
// because stepping back past the beginning of the deque would be undefined.
bool KeyEntry::Heard(const std::vector<uint8_t>& expected) const {
  return recent_.size() >= expected.size() &&
         std::equal(expected.begin(), expected.end(), recent_.end() - expected.size());
}

void KeyEntry::OnByte(uint8_t byte) {
  recent_.push_back(byte);
  while (recent_.size() > kLongestKeyRequest) recent_.pop_front();
  bool entered = false;
  if (mode_ == EntryMode::KeySpeed) {
    entered = EnterOnSpeed();
  } else if (const KeyLine* line = ListeningLine()) {
    const std::optional<std::vector<uint8_t>> expected = Expected(*line);
    entered = expected && Heard(*expected);
    if (entered) context_.EnterAfterEntry(line->at.baud);
  }
  if (entered) recent_.clear();
}

// Needs the wake-up burst, the type's first key and one speed byte as the last bytes heard. Unlike
// Expected, it does not consult the route, neither for the burst nor for the key type.
bool KeyEntry::EnterOnSpeed() const {
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || entry->key.empty()) return false;
  const ByteString& key = entry->key;
  const std::size_t needed = kWakeUpCount + key.size() + 1;
  if (recent_.size() < needed) return false;
  const auto start = recent_.end() - static_cast<std::ptrdiff_t>(needed);
  const bool woken =
      std::all_of(start, start + kWakeUpCount, [](uint8_t b) { return b == kWakeUpByte; });
  if (!woken || !std::equal(key.begin(), key.end(), start + kWakeUpCount)) return false;

  const uint32_t baud = context_.output.Settings().baud;
  const uint8_t speed = recent_.back();
  // The line's rate decides which speed bytes count: at 9600 only 3 and 12 do, and the answer
  // comes at 19200 after the slow pause; at 38400 only 0 does, and the rate stays 38400 unless the
  // route fixes another.
  const bool slowRate = baud < kSlowAnswerRate;
  const bool known = slowRate ? std::find(kSlowSpeedBytes.begin(), kSlowSpeedBytes.end(), speed) !=
                                    kSlowSpeedBytes.end()
                              : speed == 0;
  if (!known) return false;
  if (speed == 0) {
    context_.EnterAfterEntry(baud);
  } else {
    context_.EnterAfterEntry(kSlowAnswerRate, context_.options.timing.slowEntryAnswerUs);
  }
  return true;
}

}  // namespace isp::sim
