// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cycle state: the one record of flags, counters, identities, pass flags
// and the exit code that every part of a programming cycle reads and writes.
// It lives for the whole process; the fields the package loader writes come
// from PackageFields. Flags are bools, texts are std::string (at most 255
// single-byte characters by convention).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/operator.h"
#include "packages/package_fields.h"

namespace isp {

// --- Remembered answers ------------------------------------------------------

// Slots of AnswerMemory, one per question. Slot 2 is not used.
enum AnswerSlot : uint8_t {
  kSlotErrorRetry = 0,       // "Error - try again ?"
  kSlotNoExpander = 1,       // "No expander was found."
  kSlotOlderVersionBus = 3,  // older version in file, several bus modules
  kSlotOlderVersion = 4,     // older version in file
  kSlotIspModuleUpdate = 5,  // "ISP module should be updated.  Continue ?"
  kSlotSettingsLoss = 6,     // "Updating firmware will result in settings loss.  Continue ?"
  kSlotContinueBus = 7,      // "Continue ?", several bus modules
  kSlotContinue = 8,         // "Continue ?"
  kSlotUnprotect = 9,        // "Programming must restart in order to unprotect device."
};
inline constexpr std::size_t kAnswerSlotCount = 10;

// Dialog kind each slot's question is asked with (0 for the unused slot).
constexpr int AnswerSlotKind(AnswerSlot slot) {
  constexpr std::array<int, kAnswerSlotCount> kKinds = {1, 0, 0, 4, 2, 1, 1, 3, 1, 0};
  return slot < kKinds.size() ? kKinds[slot] : 0;
}

// --- Exit code -----------------------------------------------------------------

// Result classes: the low byte of the exit code.
enum ExitResult : int {
  kExitNoResult = 0,   // no cycle has produced a result yet
  kExitNoPackage = 1,  // no package loaded, or it names no device type
  kExitPortFailed = 2, // the COM port failed to open
  kExitNoIsp = 3,      // the device did not enter ISP mode
  kExitNotUpdated = 4, // reached, but not brought up to date
  kExitSame = 5,       // already holds the package's program
  kExitUpdated = 6,    // written and verified
};

// 256 * regionCode + resultClass, wrapping in 32 bits; only the low byte of
// resultClass is used, so the low byte of the result is always the class.
int32_t ExitCodeWithRegion(int resultClass, int32_t regionCode);

// The result class of an exit code (its low byte).
int ExitResultClass(int32_t exitCode);

// Why the cycle gave up on a device in ISP mode; the cycle driver reports it
// and ends the run with "not brought up to date".
enum class DeviceLost : uint8_t {
  No,
  StoppedAnswering,  // an automatic run ran out of rounds waiting for answers
  NeverQuiet,        // the line never fell silent for a drain
  RegistersStuck,    // an automatic run ran out of lifts and writes of the option registers
  NotKept,           // an automatic run wrote the device again and again; it never kept the program
};

// --- Expanders -------------------------------------------------------------------

inline constexpr std::size_t kExpanderAddressCount = 1024;

// Values of ExpanderRecord::typeOrState other than a device type code.
inline constexpr uint16_t kExpanderNoAnswer = 0;
inline constexpr uint16_t kExpanderCandidate = 0xFFFF;
inline constexpr uint16_t kExpanderConflict = 0xFFFE;

// What the bus search knows about one bus address: the fields of a 264-byte
// record (16-bit type, 256-byte length-prefixed version record,
// language byte, 32-bit update result), held as named members.
struct ExpanderRecord {
  uint16_t typeOrState = kExpanderNoAnswer;  // device type code, or a value above
  std::string versionRecord;                 // at most 255 bytes
  uint8_t language = 0;                      // 255 = not stated
  uint32_t updateResult = 0;                 // low byte of that expander's exit code
};

// --- The record ------------------------------------------------------------------

struct CycleState : PackageFields {
  // Automation (command line).
  bool AutoMode = false;
  bool FullAuto = false;
  bool RestoreDefaults = false;
  // Decide and restart only: a device that needs the update is left as it is.
  bool CheckOnly = false;
  // What such a run found: the device's version and the package's; empty when
  // the device needs no update or was not reached.
  std::string NeedsUpdateFrom;
  std::string NeedsUpdateTo;
  bool TerminateAfterRun = false;

  // Run control. Handlers run inside every wait and change these, so a wait
  // reads them again after each pump step.
  bool StopRequest = false;
  bool UserStop = false;
  DeviceLost GaveUp = DeviceLost::No;  // set together with StopRequest
  uint32_t Countdown = 0;      // ms left in the current wait; 0 = no limit
  uint32_t ProgressTotal = 0;  // ms, length of the current timed wait
  uint32_t LastTick = 0;       // tick count at the previous pump step
  int16_t KeepAliveTicks = 0;  // timer ticks to the next keep-alive; 0 = off
  std::array<uint8_t, kAnswerSlotCount> AnswerMemory{};

  // Device identity.
  uint16_t ModuleDeviceType = 0;
  uint16_t DeviceHardwareType = 0;
  uint8_t DeviceLanguage = 0;
  uint8_t DeviceClockVariant = 0;
  bool ClockVariant = false;
  std::string ModuleVersion;       // three digits, "103" = 1.03
  std::string ModuleVersionExtra;
  int32_t RegionCode = 0;          // region letter from the option registers, or 0
  uint16_t BusAddress = 0;
  uint16_t ExpanderIndex = 0;      // above 1023: no expander iteration under way
  int32_t ExpanderCount = 0;
  // Always kExpanderAddressCount records, indexed by bus address; on the heap.
  std::vector<ExpanderRecord> ExpanderTable =
      std::vector<ExpanderRecord>(kExpanderAddressCount);
  // The expander check list as the operator closed it, in list order; the
  // update loop and the bus summary walk its checked lines.
  std::vector<ExpanderChoiceLine> ExpanderChoice;

  // Package choice (PackageIndex lives in PackageFields).
  int16_t ChosenPackage = 0;

  // Pass flags.
  bool RestartMode = false;
  bool FirstWait = false;
  bool IspReached = false;
  bool CompanionPending = false;
  bool SecondPass = false;
  bool RerunAfterRestart = false;
  bool FinishWait = false;
  bool IdRemapped = false;
  bool EraseVariantDone = false;
  bool ScramblerOn = false;

  // Values exchanged with the device.
  uint16_t EntryWord = 0;
  std::array<uint8_t, 12> RunNonce{};
  uint32_t PassRandom = 0;
  std::array<uint8_t, 4> ImageMark{};
  std::array<uint8_t, 8> DeviceSerial8{};
  std::string LastOptionRegs;
  uint32_t OptionRegsCheck = 0;
  uint8_t OptionRegsTries = 0;
  uint8_t WriteTries = 0;
  std::string PermissionRequest;
  std::string PermissionReply;

  // The process exit code: low byte the result class, second byte the region.
  int32_t ExitCode = kExitNoResult;
};

// Random numbers for the cycle: called with a range n > 0, returns a number in
// 0..n-1. The host supplies it; the core never draws from the OS itself.
using RandomSource = std::function<uint32_t(uint32_t range)>;

// --- Resets ----------------------------------------------------------------------

// Process start only: everything zero or empty, exit code 0, PackageIndex 1.
// The record is long-lived; later resets use the functions below.
void ResetForProgramStart(CycleState& state);

// Start of a Program command: RegionCode 0, every AnswerMemory counter 0, each
// RunNonce byte advanced by random(256) modulo 256, PackageIndex 0.
// `random` must be set.
void ResetForProgramCommand(CycleState& state, const RandomSource& random);

// Entry at a new pass: FirstWait 1; IspReached, SecondPass, FinishWait and
// EraseVariantDone 0. With `restart` also the restart reset below, as a new
// pass that runs on through the restart step.
void ResetForPassStart(CycleState& state, bool restart);

// Entry at a restart of the pass: CompanionPending, RerunAfterRestart and
// ScramblerOn 0; FirstWait, SecondPass and FinishWait are kept.
void ResetForPassRestart(CycleState& state);

// --- Questions -------------------------------------------------------------------

// AskWithMemory with the slot's counter and dialog kind.
bool AskInSlot(Operator& op, CycleState& state, AnswerSlot slot, std::string_view message);

}  // namespace isp
