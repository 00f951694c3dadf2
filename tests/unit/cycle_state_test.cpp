// SPDX-License-Identifier: GPL-2.0-or-later
// The cycle state's resets, its remembered-answer slots and the exit code values.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "app/exit_code.h"
#include "state/cycle_state.h"
#include "support/scripted_operator.h"

namespace isp {
namespace {

using test::ScriptedOperator;

// A state with every field moved away from its start value.
void Dirty(CycleState& s) {
  // A new field needs a value here that differs from its start value; otherwise the reset tests
  // pass even if a reset forgets it.
  s.DeviceType = 53;
  s.FileVersion = "x";
  s.PackageIndex = 7;
  s.CardAddress = 255;
  s.AutoMode = s.FullAuto = s.RestoreDefaults = s.TerminateAfterRun = true;
  s.StopRequest = s.UserStop = true;
  s.Countdown = 1;
  s.KeepAliveTicks = 8;
  s.AnswerMemory.fill(9);
  s.ModuleVersion = "103";
  s.RegionCode = 'W';
  s.ExpanderIndex = 65535;
  s.ExpanderTable[1023].typeOrState = 199;
  s.ExpanderTable[5].updateResult = 6;
  s.ChosenPackage = 2;
  s.RestartMode = s.FirstWait = s.IspReached = s.CompanionPending = s.SecondPass = true;
  s.RerunAfterRestart = s.FinishWait = s.IdRemapped = s.EraseVariantDone = s.ScramblerOn = true;
  s.RunNonce.fill(0xEE);
  s.OptionRegsCheck = 0x12345678;
  s.PermissionReply = "granted";
  // This is 'W' * 256 + 6, an exit code that carries both a region and a result class.
  s.ExitCode = 22278;
}

TEST(CycleStateTest, ProgramStartClearsEverythingAndSelectsPackageOne) {
  auto state = std::make_unique<CycleState>();
  Dirty(*state);
  ResetForProgramStart(*state);
  const CycleState& s = *state;
  EXPECT_EQ(s.ExitCode, kExitNoResult);
  // Starts at 1 here, while ResetForProgramCommand sets it to 0.
  EXPECT_EQ(s.PackageIndex, 1);
  EXPECT_EQ(s.DeviceType, 0);
  EXPECT_TRUE(s.FileVersion.empty());
  EXPECT_FALSE(s.AutoMode || s.FullAuto || s.RestoreDefaults || s.TerminateAfterRun);
  EXPECT_FALSE(s.StopRequest || s.UserStop);
  EXPECT_EQ(s.Countdown, 0u);
  EXPECT_EQ(s.KeepAliveTicks, 0);
  EXPECT_EQ(s.AnswerMemory, (std::array<uint8_t, kAnswerSlotCount>{}));
  EXPECT_TRUE(s.ModuleVersion.empty());
  EXPECT_EQ(s.RegionCode, 0);
  EXPECT_EQ(s.ExpanderIndex, 0);
  ASSERT_EQ(s.ExpanderTable.size(), kExpanderAddressCount);
  EXPECT_EQ(s.ExpanderTable[1023].typeOrState, kExpanderNoAnswer);
  EXPECT_EQ(s.ExpanderTable[5].updateResult, 0u);
  EXPECT_EQ(s.ChosenPackage, 0);
  EXPECT_FALSE(s.RestartMode || s.FirstWait || s.IspReached || s.CompanionPending ||
               s.SecondPass || s.RerunAfterRestart || s.FinishWait || s.IdRemapped ||
               s.EraseVariantDone || s.ScramblerOn);
  EXPECT_EQ(s.RunNonce, (std::array<uint8_t, 12>{}));
  EXPECT_EQ(s.OptionRegsCheck, 0u);
  EXPECT_TRUE(s.PermissionReply.empty());
}

TEST(CycleStateTest, ProgramCommandClearsAnswersAndRegionAndAdvancesTheNonce) {
  CycleState s;
  Dirty(s);
  std::vector<uint32_t> ranges;
  uint32_t next = 0;
  // Records each requested range and returns 0, 37, 74 and so on, so both the number of draws and
  // the use of each can be checked.
  const RandomSource random = [&](uint32_t range) {
    ranges.push_back(range);
    return (next++ * 37u) % range;
  };
  ResetForProgramCommand(s, random);

  EXPECT_EQ(s.RegionCode, 0);
  EXPECT_EQ(s.AnswerMemory, (std::array<uint8_t, kAnswerSlotCount>{}));
  EXPECT_EQ(s.PackageIndex, 0);
  // Exactly twelve draws, one for each nonce byte, each over the full range of a byte.
  EXPECT_EQ(ranges, std::vector<uint32_t>(12, 256u));
  for (std::size_t i = 0; i < s.RunNonce.size(); ++i) {
    // Each draw is added to the old byte modulo 256 and does not replace it. Byte 0 stays 0xEE,
    // and byte 1 becomes 238 + 37 = 275, which wraps to 19.
    EXPECT_EQ(s.RunNonce[i], static_cast<uint8_t>(0xEE + (i * 37u) % 256u)) << i;
  }
  // Fields that survive from one Program command to the next.
  EXPECT_EQ(s.ChosenPackage, 2);
  EXPECT_EQ(s.CardAddress, 255);
  EXPECT_TRUE(s.RestoreDefaults);
  EXPECT_EQ(s.ExitCode, 22278);
  EXPECT_EQ(s.ExpanderTable[1023].typeOrState, 199);
}

TEST(CycleStateTest, ProgramCommandKeepsTheNonceByteOfAnOutOfRangeSourceInRange) {
  CycleState s;
  // The source ignores the range it is given; only the low byte of 0x1234 may reach the nonce.
  ResetForProgramCommand(s, [](uint32_t) { return 0x1234u; });
  EXPECT_EQ(s.RunNonce, (std::array<uint8_t, 12>{0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34,
                                                 0x34, 0x34, 0x34, 0x34, 0x34}));
}

// The order of the fields matters: FlagsOf and the table in PassResets fill them by position, and
// since all are bool, a swap would compile unnoticed.
struct PassFlags {
  bool firstWait, ispReached, secondPass, finishWait, eraseVariantDone;
  bool companionPending, rerunAfterRestart, scramblerOn;
  bool restartMode, idRemapped;
};

PassFlags FlagsOf(const CycleState& s) {
  return {s.FirstWait,        s.IspReached,        s.SecondPass,  s.FinishWait,
          s.EraseVariantDone, s.CompanionPending,  s.RerunAfterRestart,
          s.ScramblerOn,      s.RestartMode,       s.IdRemapped};
}

// One check for each flag, so that a failure names the flag as well as the reset that went wrong.
void ExpectFlags(const PassFlags& got, const PassFlags& want, const char* which) {
  EXPECT_EQ(got.firstWait, want.firstWait) << which;
  EXPECT_EQ(got.ispReached, want.ispReached) << which;
  EXPECT_EQ(got.secondPass, want.secondPass) << which;
  EXPECT_EQ(got.finishWait, want.finishWait) << which;
  EXPECT_EQ(got.eraseVariantDone, want.eraseVariantDone) << which;
  EXPECT_EQ(got.companionPending, want.companionPending) << which;
  EXPECT_EQ(got.rerunAfterRestart, want.rerunAfterRestart) << which;
  EXPECT_EQ(got.scramblerOn, want.scramblerOn) << which;
  EXPECT_EQ(got.restartMode, want.restartMode) << which;
  EXPECT_EQ(got.idRemapped, want.idRemapped) << which;
}

TEST(CycleStateTest, PassResets) {
  struct Case {
    const char* which;
    // A plain function pointer is enough, as the lambdas capture nothing; the flag of
    // ResetForPassStart is fixed inside each.
    void (*reset)(CycleState&);
    PassFlags after;
  };
  // Starting from every pass flag set (FirstWait cleared, to see it set).
  const Case cases[] = {
      {"new pass", [](CycleState& s) { ResetForPassStart(s, false); },
       {true, false, false, false, false, true, true, true, true, true}},
      {"new pass with restart", [](CycleState& s) { ResetForPassStart(s, true); },
       {true, false, false, false, false, false, false, false, true, true}},
      {"restart only", [](CycleState& s) { ResetForPassRestart(s); },
       {false, true, true, true, true, false, false, false, true, true}},
  };
  for (const Case& c : cases) {
    CycleState s;
    Dirty(s);
    s.FirstWait = false;
    c.reset(s);
    ExpectFlags(FlagsOf(s), c.after, c.which);
    // Exit code and package index belong to the whole run, so no pass reset may touch them.
    EXPECT_EQ(s.ExitCode, 22278) << c.which;
    EXPECT_EQ(s.PackageIndex, 7) << c.which;
  }
}

TEST(CycleStateTest, SlotKindsFollowTheirQuestions) {
  struct Case {
    AnswerSlot slot;
    int kind;
  };
  const Case cases[] = {
      {kSlotErrorRetry, 1},      {kSlotNoExpander, 0},   {kSlotOlderVersionBus, 4},
      {kSlotOlderVersion, 2},    {kSlotIspModuleUpdate, 1}, {kSlotSettingsLoss, 1},
      {kSlotContinueBus, 3},     {kSlotContinue, 1},     {kSlotUnprotect, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerSlotKind(c.slot), c.kind) << int{c.slot};
}

TEST(CycleStateTest, AskInSlotUsesTheSlotsCounterAndKind) {
  ScriptedOperator op;
  CycleState s;
  // The last argument is the question kind the operator should be asked with, which must be the
  // one AnswerSlotKind gives for the slot.
  op.Expect("older", Answer::YesToAll, 4);
  EXPECT_TRUE(AskInSlot(op, s, kSlotOlderVersionBus,
                        "Firmware version in file is older than in device.\n\nContinue ?"));
  // What is stored depends on answer and kind: Yes to all leaves 130 in this kind 4 slot, while a
  // plain Yes leaves 3 in the kind 2 slot below.
  EXPECT_EQ(s.AnswerMemory[kSlotOlderVersionBus], 130);

  op.Expect("older", Answer::Yes, 2);
  EXPECT_TRUE(AskInSlot(op, s, kSlotOlderVersion, "older"));
  EXPECT_EQ(s.AnswerMemory[kSlotOlderVersion], 3);

  // A plain Yes to the kind 4 slot is not remembered.
  s.AnswerMemory[kSlotOlderVersionBus] = 0;
  op.Expect("older", Answer::Yes, 4);
  EXPECT_TRUE(AskInSlot(op, s, kSlotOlderVersionBus, "older"));
  EXPECT_EQ(s.AnswerMemory[kSlotOlderVersionBus], 0);

  // Each question may change its own slot only, so one that was not asked about still holds 0.
  EXPECT_EQ(s.AnswerMemory[kSlotContinue], 0);
}

TEST(CycleStateTest, AskInSlotWithAnUnknownSlotAsksAsInformationAndRemembersNothing) {
  ScriptedOperator op;
  CycleState s;
  op.Expect("x", Answer::Ok, 0);
  // The value 200 names no slot: the question goes out as kind 0, the Ok does not count as
  // consent, and nothing may be written to the answer memory.
  EXPECT_FALSE(AskInSlot(op, s, static_cast<AnswerSlot>(200), "x"));
  EXPECT_EQ(s.AnswerMemory, (std::array<uint8_t, kAnswerSlotCount>{}));
}

TEST(ExitCodeTest, Values) {
  struct Case {
    int resultClass;
    int32_t region;
    int32_t code;
    int status;
    const char* line;
  };
  // The code is region * 256 + class, so 'W' with class 6 gives 87 * 256 + 6 = 22278. A region of
  // -1 gives -256 + 6 = -250, and a class of 0x106 is cut to its low byte 6. The region 0x7FFFFFFF
  // wraps to -256 when multiplied, and adding 5 gives -251.
  const Case cases[] = {
      {kExitUpdated, 'W', 22278, 6, "exit code 22278"},
      {kExitUpdated, 0, 6, 6, "exit code 6"},
      {kExitSame, 'B', 66 * 256 + 5, 5, "exit code 16901"},
      {kExitSame, '?', 63 * 256 + 5, 5, "exit code 16133"},
      {kExitNoResult, 0, 0, 0, "exit code 0"},
      {kExitNoPackage, 0, 1, 1, "exit code 1"},
      {kExitPortFailed, 0, 2, 2, "exit code 2"},
      {kExitNoIsp, 0, 3, 3, "exit code 3"},
      {kExitNotUpdated, 0, 4, 4, "exit code 4"},
      // Out-of-range inputs wrap instead of overflowing; the class stays the low byte.
      {kExitUpdated, -1, -250, 6, "exit code -250"},
      {0x106, 0, 6, 6, "exit code 6"},
      {kExitSame, 0x7FFFFFFF, -251, 5, "exit code -251"},
  };
  for (const Case& c : cases) {
    const int32_t code = ExitCodeWithRegion(c.resultClass, c.region);
    EXPECT_EQ(code, c.code) << c.resultClass << "/" << c.region;
    EXPECT_EQ(ExitResultClass(code), c.status) << code;
    // A process can hand only the low 8 bits to its parent, so the status is the result class and
    // the region is lost there.
    EXPECT_EQ(ProcessExitStatus(code), c.status) << code;
    EXPECT_EQ(ExitCodeLine(code), c.line) << code;
  }
  EXPECT_EQ(ExitCodeLine(std::numeric_limits<int32_t>::min()), "exit code -2147483648");
  // The smallest 32-bit number has a low byte of 0, so its status is 0; taking its absolute value
  // on the way would overflow.
  EXPECT_EQ(ProcessExitStatus(std::numeric_limits<int32_t>::min()), 0);
}

}  // namespace
}  // namespace isp
