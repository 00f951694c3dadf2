// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/challenge_entry.h"

#include <algorithm>

namespace isp::sim {

namespace {

constexpr std::string_view kChallengeStart = "ISP:";
constexpr std::size_t kRandomCharacters = 7;
constexpr char kFirstPrintable = '!';
constexpr char kLastPrintable = '~';
constexpr char kChallengeEnd = '\r';
constexpr std::size_t kInputFrom = 4;  // character 5, counted from 0

}  // namespace

// The dice are seeded once, so restarts of the program draw on along one sequence, and an equal
// seed repeats the same challenges.
ChallengeEntry::ChallengeEntry(const ProgramContext& context)
    : context_(context), dice_(context.options.faults.seed ^ 0xC4A11E9Eu) {}

void ChallengeEntry::Start() {
  ++session_;
  recent_.clear();
  line_.clear();
  const EntryValues* entry = FindEntryValues(context_.values, context_.options.deviceType);
  if (!entry || !entry->challengeTransform) return;
  // A new challenge at every start of the program.
  line_ = kChallengeStart;
  const int span = kLastPrintable - kFirstPrintable + 1;
  for (std::size_t i = 0; i < kRandomCharacters; ++i) {
    line_.push_back(static_cast<char>(kFirstPrintable + static_cast<int>(dice_() % span)));
  }
  line_.push_back(kChallengeEnd);
  std::array<uint8_t, 8> input{};
  std::copy(line_.begin() + kInputFrom, line_.end(), input.begin());
  response_ = ApplyChallengeTransform(*entry->challengeTransform, input);
  const uint64_t session = session_;
  context_.output.After(context_.options.timing.promptUs, [this, session] { SendLine(session); });
}

void ChallengeEntry::SendLine(uint64_t session) {
  if (session != session_) return;
  ++context_.counters.challengeLines;
  context_.output.Send(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line_.data()), line_.size()));
  context_.output.After(context_.options.timing.challengeRepeatUs,
                        [this, session] { SendLine(session); });
}

void ChallengeEntry::OnByte(uint8_t byte) {
  // No line means no challenge was made, and the response must not be compared.
  if (line_.empty()) return;
  recent_.push_back(byte);
  while (recent_.size() > response_.size()) recent_.pop_front();
  if (!std::equal(response_.begin(), response_.end(), recent_.begin(), recent_.end())) return;
  ++session_;  // no more challenge lines
  recent_.clear();
  context_.EnterAfterEntry(context_.output.Settings().baud);
}

}  // namespace isp::sim
