#include "sim/key_entry.h"

#include <algorithm>
#include <array>

namespace isp::sim {

namespace {

constexpr uint8_t kWakeByte = 0xFF;
constexpr std::size_t kWakeCount = 8;

// A speed byte other than 0 asks for the answer at 19200 after a pause.
constexpr uint32_t kSlowAnswerRate = 19200;
constexpr std::array<uint8_t, 2> kSlowSpeedBytes{3, 12};

}  // namespace

void KeyEntry::OnByte(uint8_t byte) {
  const uint16_t keyType = context_.route.keyType != 0 ? context_.route.keyType : context_.options.deviceType;
  const EntryValues* entry = FindEntryValues(context_.values, keyType);
  if (!entry || entry->key.empty()) return;
  const ByteString& key = entry->key;
  const std::size_t tail = mode_ == EntryMode::KeyWord ? 2 : mode_ == EntryMode::KeyOnly ? 0 : 1;
  const std::size_t needed = kWakeCount + key.size() + tail;
  recent_.push_back(byte);
  while (recent_.size() > needed) recent_.pop_front();
  if (recent_.size() < needed) return;

  const bool woken = std::all_of(recent_.begin(), recent_.begin() + kWakeCount,
                                 [](uint8_t b) { return b == kWakeByte; });
  const bool keyed = std::equal(key.begin(), key.end(), recent_.begin() + kWakeCount);
  if (!woken || !keyed) return;
  const bool entered = mode_ == EntryMode::KeyWord   ? EnterOnWord()
                       : mode_ == EntryMode::KeyOnly ? EnterOnKey()
                                                     : EnterOnSpeed();
  if (!entered) return;
  recent_.clear();
}

bool KeyEntry::EnterOnWord() const {
  const uint8_t first = recent_[recent_.size() - 2];
  const uint8_t second = recent_.back();
  const uint16_t word = context_.route.wordOrder == WordOrder::LowFirst
                            ? static_cast<uint16_t>(first | second << 8)
                            : static_cast<uint16_t>(first << 8 | second);
  const SerialSettings heard = context_.output.Settings();
  const std::vector<KeyLine>& lines = KeyLinesOf(context_.route);
  const bool known = std::any_of(lines.begin(), lines.end(), [&](const KeyLine& line) {
    return line.at == heard && line.word == word;
  });
  if (known) context_.EnterAfterEntry(heard.baud);
  return known;
}

bool KeyEntry::EnterOnKey() const {
  const SerialSettings heard = context_.output.Settings();
  const std::vector<KeyLine>& lines = KeyLinesOf(context_.route);
  const bool known = std::any_of(lines.begin(), lines.end(),
                                 [&](const KeyLine& line) { return line.at == heard; });
  if (known) context_.EnterAfterEntry(heard.baud);
  return known;
}

bool KeyEntry::EnterOnSpeed() const {
  const uint32_t baud = context_.output.Settings().baud;
  const uint8_t speed = recent_.back();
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
