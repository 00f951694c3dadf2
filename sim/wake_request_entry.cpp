// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/wake_request_entry.h"

#include <algorithm>

namespace isp::sim {

namespace {

constexpr std::size_t kLongestWakeRequest = 64;

}  // namespace

void WakeRequestEntry::Start() {
  answered_ = false;
  recent_.clear();
}

std::vector<uint8_t> WakeRequestEntry::Request() const {
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || entry->expectedAnswer.empty()) return {};
  return entry->wakeRequest;
}

std::vector<uint8_t> WakeRequestEntry::Message() const {
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  const std::vector<KeyLine>& lines = context_.route.keyLines;
  if (!entry || !entry->checkByteRule || entry->entryPrefix.empty() || lines.empty()) return {};
  std::vector<uint8_t> message = entry->entryPrefix;
  const uint16_t word = lines.front().word;
  message.push_back(static_cast<uint8_t>(word));
  message.push_back(static_cast<uint8_t>(word >> 8));
  // Computed before it is appended, so it covers just the prefix and the two word bytes.
  message.push_back(ComputeCheckByte(*entry->checkByteRule, message));
  return message;
}

bool WakeRequestEntry::EndsWith(const std::deque<uint8_t>& recent,
                                const std::vector<uint8_t>& tail) {
  // The size test must come first: it keeps the iterator subtraction inside the deque.
  return !tail.empty() && recent.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), recent.end() - tail.size());
}

void WakeRequestEntry::OnByte(uint8_t byte) {
  recent_.push_back(byte);
  while (recent_.size() > kLongestWakeRequest) recent_.pop_front();
  if (EndsWith(recent_, Request())) {
    const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
    context_.output.Send(entry->expectedAnswer, context_.options.timing.promptUs);
    answered_ = true;
    recent_.clear();
    return;
  }
  if (answered_ && EndsWith(recent_, Message())) {
    answered_ = false;
    recent_.clear();
    context_.EnterAfterEntry(context_.output.Settings().baud);
  }
}

}  // namespace isp::sim
