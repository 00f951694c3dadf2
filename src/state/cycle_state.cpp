// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/cycle_state.h"

#include "common/ask_with_memory.h"
#include "common/modular.h"

namespace isp {

int32_t ExitCodeWithRegion(int resultClass, int32_t regionCode) {
  // Unsigned arithmetic keeps the wrap defined. Region 'W' (87) with class 6 gives 87 * 256 + 6 =
  // 22278.
  const uint32_t code = static_cast<uint32_t>(regionCode) * 256u +
                        (static_cast<uint32_t>(resultClass) & 0xFFu);
  return static_cast<int32_t>(code);
}

int ExitResultClass(int32_t exitCode) {
  return static_cast<int>(static_cast<uint32_t>(exitCode) & 0xFFu);
}

void ResetForProgramStart(CycleState& state) {
  state = CycleState();
  state.ExitCode = kExitNoResult;
  state.PackageIndex = 1;
}

void ResetForProgramCommand(CycleState& state, const RandomSource& random) {
  state.RegionCode = 0;
  state.AnswerMemory.fill(0);
  state.NeedsUpdateFrom.clear();
  state.NeedsUpdateTo.clear();
  for (uint8_t& byte : state.RunNonce) {
    WrapAdd(byte, static_cast<uint8_t>(random(256) & 0xFFu));
  }
  state.PackageIndex = 0;
}

void ResetForPassStart(CycleState& state, bool restart) {
  state.FirstWait = true;
  state.IspReached = false;
  state.SecondPass = false;
  state.FinishWait = false;
  state.EraseVariantDone = false;
  if (restart) ResetForPassRestart(state);
}

void ResetForPassRestart(CycleState& state) {
  state.CompanionPending = false;
  state.RerunAfterRestart = false;
  state.ScramblerOn = false;
}

bool AskInSlot(Operator& op, CycleState& state, AnswerSlot slot, std::string_view message) {
  if (slot >= state.AnswerMemory.size()) {
    // A slot outside the table gets a throwaway counter, so nothing is remembered and AnswerMemory
    // is not overrun.
    uint8_t unremembered = 0;
    return AskWithMemory(op, message, kKindInformation, unremembered);
  }
  return AskWithMemory(op, message, AnswerSlotKind(slot), state.AnswerMemory[slot]);
}

}  // namespace isp
