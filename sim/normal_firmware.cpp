#include "sim/normal_firmware.h"

#include <algorithm>
#include <array>

namespace isp::sim {

namespace {

constexpr uint8_t kWakeByte = 0xFF;
constexpr std::size_t kWakeCount = 8;

// The word after the key names the rate it was sent at: 9600 has its own.
constexpr uint16_t kEntryWord = 0x6653;
constexpr uint16_t kEntryWord9600 = 0x1249;
constexpr uint32_t kRate9600 = 9600;
// A speed byte other than 0 asks for the answer at 19200 after a pause.
constexpr uint32_t kSlowAnswerRate = 19200;
constexpr std::array<uint8_t, 2> kSlowSpeedBytes{3, 12};

// The defaults-restore exchange; lines are "$", hex digits, a check, CR LF.
constexpr std::string_view kRestoreRequest = "$029D\r\n";
constexpr std::string_view kRestoreRequestAnswer = "$8295\r\n";
constexpr std::string_view kRestoreCommand = "$8DBD128E\r\n";
constexpr std::string_view kRestoreDone = "$8F81\r\n";

struct TypeEntry {
  uint16_t type;
  EntryMode mode;
};
constexpr std::array<TypeEntry, 19> kTypeEntries{{
    {12, EntryMode::KeyWord},  {25, EntryMode::KeyWord},  {27, EntryMode::KeyWord},
    {28, EntryMode::KeyWord},  {33, EntryMode::KeyWord},  {34, EntryMode::KeyWord},
    {36, EntryMode::KeyWord},  {40, EntryMode::KeyWord},  {41, EntryMode::KeyWord},
    {61, EntryMode::KeyWord},  {29, EntryMode::KeySpeed}, {30, EntryMode::KeySpeed},
    {37, EntryMode::KeySpeed}, {42, EntryMode::KeySpeed}, {146, EntryMode::Secure},
    {147, EntryMode::Secure},  {148, EntryMode::Secure},  {152, EntryMode::Secure},
    {153, EntryMode::Secure},
}};

}  // namespace

EntryMode UsualEntryMode(uint16_t deviceType) {
  for (const TypeEntry& row : kTypeEntries) {
    if (row.type == deviceType) return row.mode;
  }
  return EntryMode::None;
}

NormalFirmware::NormalFirmware(Context context, std::function<void(uint64_t)> enterBootLoader)
    : context_(context),
      enterBootLoader_(std::move(enterBootLoader)),
      mode_(context.options.entry.value_or(UsualEntryMode(context.options.deviceType))) {}

void NormalFirmware::Start() {
  active_ = true;
  recent_.clear();
  line_.clear();
  requestAnswered_ = false;
  context_.output.Listen(context_.options.firmwareSettings);
}

void NormalFirmware::OnByte(uint8_t byte) {
  if (!active_) return;
  WatchForLine(byte);
  if (mode_ == EntryMode::Secure) {
    if (secure_) secure_(byte);
    return;
  }
  WatchForEntry(byte);
}

void NormalFirmware::WatchForEntry(uint8_t byte) {
  if (mode_ != EntryMode::KeyWord && mode_ != EntryMode::KeySpeed) return;
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || entry->key.empty()) return;
  const ByteString& key = entry->key;
  const std::size_t tail = mode_ == EntryMode::KeyWord ? 2 : 1;
  const std::size_t needed = kWakeCount + key.size() + tail;
  recent_.push_back(byte);
  while (recent_.size() > needed) recent_.pop_front();
  if (recent_.size() < needed) return;

  const bool woken = std::all_of(recent_.begin(), recent_.begin() + kWakeCount,
                                 [](uint8_t b) { return b == kWakeByte; });
  const bool keyed = std::equal(key.begin(), key.end(), recent_.begin() + kWakeCount);
  if (!woken || !keyed) return;

  const uint32_t baud = context_.output.Settings().baud;
  uint64_t promptDelayUs = context_.options.timing.promptUs;
  if (mode_ == EntryMode::KeyWord) {
    const uint16_t word = static_cast<uint16_t>(recent_[needed - 2] | recent_[needed - 1] << 8);
    if (word != (baud == kRate9600 ? kEntryWord9600 : kEntryWord)) return;
  } else {
    const uint8_t speed = recent_.back();
    const bool slowRate = baud < kSlowAnswerRate;
    const bool known = slowRate ? std::find(kSlowSpeedBytes.begin(), kSlowSpeedBytes.end(),
                                            speed) != kSlowSpeedBytes.end()
                                : speed == 0;
    if (!known) return;
    if (speed != 0) {
      SerialSettings settings = context_.output.Settings();
      settings.baud = kSlowAnswerRate;
      context_.output.Listen(settings);
      promptDelayUs = context_.options.timing.slowEntryAnswerUs;
    }
  }
  ++context_.counters.entries;
  active_ = false;
  enterBootLoader_(promptDelayUs);
}

void NormalFirmware::WatchForLine(uint8_t byte) {
  if (byte == '$') line_.clear();
  line_.push_back(static_cast<char>(byte));
  if (line_.size() > kRestoreCommand.size()) line_.erase(line_.begin());
  if (line_ == kRestoreRequest) {
    requestAnswered_ = true;
    Send(std::string(kRestoreRequestAnswer));
    line_.clear();
  } else if (line_ == kRestoreCommand && requestAnswered_) {
    ++context_.counters.restores;
    Send(std::string(kRestoreDone));
    line_.clear();
  }
}

void NormalFirmware::Send(const std::string& text) {
  context_.output.Send(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace isp::sim
