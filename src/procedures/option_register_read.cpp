// SPDX-License-Identifier: GPL-2.0-or-later
#include "procedures/option_register_read.h"

#include <algorithm>
#include <array>

#include "common/text_format.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr int kRequests = 8;
constexpr int kEqualAnswers = 3;
constexpr uint32_t kAnswerWaitMs = 800;
constexpr uint8_t kRecordEnd = 0xAA;

}  // namespace

bool ReadOptionRegisters(Link& link) {
  CycleState& state = link.State();
  state.ModuleVersionExtra.clear();
  state.LastOptionRegs.clear();
  std::string previous;
  int same = 0;
  int request = 0;
  for (; request < kRequests && same < kEqualAnswers; ++request) {
    link.RSclear(60);
    static constexpr std::array<uint8_t, 1> kQuery = {0xDD};
    link.SendCommand(kQuery);
    const std::vector<uint8_t> answer = ReceiveUpTo(link, kRegionRecordSize, kAnswerWaitMs);
    if (state.StopRequest) return false;
    state.LastOptionRegs.assign(answer.begin(), answer.end());
    // A short answer neither counts nor breaks the run, while a different full one restarts it: A,
    // A, B, B, B succeeds on the fifth request.
    if (state.LastOptionRegs.size() == kRegionRecordSize) {
      if (state.LastOptionRegs != previous) same = 0;
      previous = state.LastOptionRegs;
      ++same;
    }
  }
  if (same < kEqualAnswers) return false;
  state.LastOptionRegs = previous;

  const std::string& record = state.LastOptionRegs;
  const std::string_view registers(record.data() + 3, 8);
  const bool allErased = std::all_of(registers.begin(), registers.end(),
                                     [](char c) { return static_cast<uint8_t>(c) == 0xFF; });
  // A record that fails here still returns true, with RegionCode left as it was and
  // ModuleVersionExtra empty.
  if (record.compare(0, 3, "REG") == 0 && static_cast<uint8_t>(record[11]) == kRecordEnd &&
      !allErased) {
    state.RegionCode = kUnknownRegion;
    std::string text;
    for (char c : registers) text += HexText(static_cast<uint8_t>(c), 2);
    for (const RegionPreset& preset : kRegionPresets) {
      if (text == preset.registers) {
        text += std::string(" = ") + preset.letter;
        state.RegionCode = preset.letter;
      }
    }
    state.ModuleVersionExtra = text;
  }
  return true;
}

}  // namespace isp
