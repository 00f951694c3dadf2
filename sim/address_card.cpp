// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/address_card.h"

#include <algorithm>
#include <vector>

namespace isp::sim {

namespace {

constexpr std::size_t kLongestCardMessage = 8;  // address byte and the longest command
constexpr std::string_view kGarbage = "err";

}  // namespace

void AddressCard::OnByte(uint8_t byte) {
  recent_.push_back(byte);
  while (recent_.size() > kLongestCardMessage) recent_.pop_front();
  for (const CardCommand& command : context_.route.cardCommands) {
    if (!Addressed(command)) continue;
    recent_.clear();
    if (context_.options.cardAnswersGarbage) {
      Answer(kGarbage);
      return;
    }
    ++context_.counters.cardAnswers;
    Answer(command.reply);
    context_.EnterAfterEntry(context_.output.Settings().baud);
    return;
  }
}

bool AddressCard::Addressed(const CardCommand& command) const {
  const std::size_t size = 1 + command.command.size();
  if (recent_.size() < size) return false;
  // Only the tail is compared, so other traffic before the address does no harm: a two-byte
  // command looks at the last three bytes.
  const auto start = recent_.end() - static_cast<std::ptrdiff_t>(size);
  return *start == context_.options.cardAddress &&
         std::equal(command.command.begin(), command.command.end(), start + 1);
}

void AddressCard::Answer(std::string_view text) {
  std::vector<uint8_t> answer{context_.options.cardAddress};
  answer.insert(answer.end(), text.begin(), text.end());
  context_.output.Send(answer);
}

}  // namespace isp::sim
