// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/defaults_restore.h"

#include <span>

namespace isp::sim {

namespace {

// Lines are "$", hex digits, a check, CR LF.
constexpr std::string_view kRestoreRequest = "$029D\r\n";
constexpr std::string_view kRestoreRequestAnswer = "$8295\r\n";
constexpr std::string_view kRestoreCommand = "$8DBD128E\r\n";
constexpr std::string_view kRestoreDone = "$8F81\r\n";

}  // namespace

void DefaultsRestore::Start() {
  line_.clear();
  requestAnswered_ = false;
}

void DefaultsRestore::OnByte(uint8_t byte) {
  if (byte == '$') line_.clear();
  line_.push_back(static_cast<char>(byte));
  // The command is the longer text, 11 characters, so noise without a "$" cannot make the line
  // grow.
  if (line_.size() > kRestoreCommand.size()) line_.erase(line_.begin());
  if (line_ == kRestoreRequest) {
    requestAnswered_ = true;
    Send(kRestoreRequestAnswer);
    line_.clear();
  } else if (line_ == kRestoreCommand && requestAnswered_) {
    ++context_.counters.restores;
    Send(kRestoreDone);
    line_.clear();
  }
}

void DefaultsRestore::Send(std::string_view text) {
  context_.output.Send(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace isp::sim
