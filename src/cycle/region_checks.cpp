// SPDX-License-Identifier: GPL-2.0-or-later
// The region and floor checks that run right after the boot loader told its
// module version: the region read, the version line, a region write asked
// for on the command line, the downgrade floor, and the R224/R448 registers.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/text_format.h"
#include "packages/identity_block.h"
#include "cycle/cycle.h"
#include "cycle/region_checks.h"

#include "devices/device_types.h"
#include "procedures/option_register_read.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr uint8_t kRegionWritePrefix = 0xDD;
constexpr uint8_t kMaxRegionTries = 5;

// A short form must match the whole argument; it is then read exactly as if its long form had been
// typed.
struct ShortForm {
  std::string_view shortForm;
  std::string_view longForm;
};
constexpr ShortForm kShortForms[] = {
    {"REG=W=", "REG=0100000000000000="},
    {"REG=B=", "REG=FEFF030000000000="},
    {"REG=G=", "REG=0000FCFF07000000="},
    {"REG=Y=", "REG=00000000F8FF7F00="},
};

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Valid only for characters IsUpperHex accepts: '9' gives 9 and 'A' gives 10, but a lower-case 'a'
// would give 42.
uint8_t HexValue(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); }

// Sends the device back to its program, and ends the pass.
Outcome GiveUp(Cycle& cycle) {
  cycle.GetLink().SendAcked(kRestartCommand, false);
  // IprogramClick ends a run with a "?" status when Countdown is not 0, so clearing it keeps the
  // caller's error text as the last word.
  cycle.State().Countdown = 0;
  return Outcome::Abort;
}

Outcome WriteRegionIfAsked(Cycle& cycle, bool& again);

}  // namespace

// "500" becomes "5.00". Text shorter than three characters comes back unchanged, and characters
// after the third are dropped.
std::string ModuleVersionText(std::string_view moduleVersion) {
  if (moduleVersion.size() < 3) return std::string(moduleVersion);
  return std::string(1, moduleVersion[0]) + "." + std::string(moduleVersion.substr(1, 2));
}

// The first argument that fits wins, and `original` receives it as typed, before any expansion;
// without a match `original` stays untouched.
std::optional<std::array<uint8_t, 8>> RegionParameter(const std::vector<std::string>& args,
                                                      std::string* original) {
  for (const std::string& arg : args) {
    std::string form = arg;
    for (const ShortForm& s : kShortForms) {
      if (form == s.shortForm) form = s.longForm;
    }
    // 21 characters are "REG=", sixteen hex digits and the closing '='. The length is tested
    // first, so the fixed positions below stay inside the string.
    if (form.size() != 21 || form.compare(0, 4, "REG=") != 0 || form[20] != '=') continue;
    if (!std::all_of(form.begin() + 4, form.begin() + 20, IsUpperHex)) continue;
    std::array<uint8_t, 8> registers{};
    for (std::size_t i = 0; i < 8; ++i) {
      // The high digit comes first: "REG=B=" expands to "REG=FEFF03...", so the first bytes are
      // 0xFE, 0xFF and 0x03.
      registers[i] = static_cast<uint8_t>(HexValue(form[4 + 2 * i]) << 4 | HexValue(form[5 + 2 * i]));
    }
    if (original) *original = arg;
    return registers;
  }
  return std::nullopt;
}

std::optional<std::string_view> DowngradeFloor(uint16_t deviceType) {
  const std::string_view floor = TraitsFor(deviceType).floor;
  if (floor.empty()) return std::nullopt;
  return floor;
}

Outcome RegionAndFloorChecks(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  StatusSink& status = cycle.Status();
  bool again = true;
  // Each region write asks for another round, which reads the registers again. The loop ends once
  // the record asked for equals LastOptionRegs, or when an outcome other than Continue leaves the
  // function.
  while (again) {
    again = false;
    state.RegionCode = 0;
    if (state.ModuleVersion >= "500") {
      // A ModuleDeviceType of 0 counts as a failed read without asking the device.
      const bool read = state.ModuleDeviceType != 0 && ReadOptionRegisters(link);
      if (!read) {
        // After a stop request nothing more is sent or shown; the pass just ends.
        if (!state.StopRequest) {
          link.SendAcked(kRestartCommand, false);
          status.Status(ModuleVersionText(state.ModuleVersion) + " incorrect", 32, kAttrError);
        }
        state.Countdown = 0;
        return Outcome::Abort;
      }
    }
    std::string line = ModuleVersionText(state.ModuleVersion);
    if (!state.ModuleVersionExtra.empty()) line += " / " + state.ModuleVersionExtra;
    status.Status(line, 32, 0);
    const Outcome write = WriteRegionIfAsked(cycle, again);
    if (write != Outcome::Continue) return write;
  }

  // Downgrade floor: only devices that report option registers have one.
  const std::optional<std::string_view> floor = DowngradeFloor(state.DeviceType);
  if (!state.ModuleVersionExtra.empty() && floor) {
    // The four characters after the first two are compared as text. A FileVersion of two
    // characters or fewer gives an empty string, which sorts below every floor and is therefore
    // refused.
    const std::string fileVersion = state.FileVersion.size() > 2 ? state.FileVersion.substr(2, 4) : "";
    if (fileVersion < *floor || RecordKindOf(state.FileVersion) != RecordKind::Block) {
      status.Add("");
      status.Add("");
      status.Status("Firmware for this device can not be downgraded below version " +
                        std::string(*floor),
                    4, kAttrError);
      return GiveUp(cycle);
    }
  }

  // R224 and R448 tell their option registers in three bytes.
  const std::optional<Family> family = state.ProcessorFamily;
  if (family == Family::R224 || family == Family::R448) {
    static constexpr uint8_t kPrepare1[] = {'8', 'V'};
    static constexpr uint8_t kPrepare2[] = {0x36, 0xAE};
    if (!link.SendAcked(kPrepare1, false) || !link.SendAcked(kPrepare2, false)) return Outcome::Abort;
    status.Add("Option registers");
    for (int attempt = 0; attempt < 3; ++attempt) {
      static constexpr uint8_t kQuery[] = {'5'};
      link.SendCommand(kQuery);
      const std::vector<uint8_t> answer = ReceiveUpTo(link, 3, 1200);
      if (state.StopRequest && answer.size() < 3 && !link.TimedOut()) return Outcome::Abort;
      // Only a short answer is tried again. Three complete bytes settle the matter at once, either
      // as accepted or as a mismatch that goes on to the next device.
      if (answer.size() < 3) continue;  // a time-out: the next try
      if (answer[0] == 0x05 && (answer[1] == 0xAE || answer[1] == 0xA6) && answer[2] == 0x82) {
        status.Status("ok", 4, 0);
        return Outcome::Continue;
      }
      status.Status("(0x" + HexText(answer[0], 2) + ", 0x" + HexText(answer[1], 2) + ", 0x" +
                        HexText(answer[2], 2) + ")  ?",
                    4, kAttrError);
      state.Countdown = 0;
      return Outcome::Next;
    }
    return Outcome::Next;
  }
  return Outcome::Continue;
}

namespace {

Outcome WriteRegionIfAsked(Cycle& cycle, bool& again) {
  CycleState& state = cycle.State();
  const uint16_t type = state.DeviceType;
  if (!TraitsFor(type).Has(kWritesRegion)) return Outcome::Continue;
  std::string original;
  const std::optional<std::array<uint8_t, 8>> registers =
      RegionParameter(cycle.tool.ctx.sources.args, &original);
  if (!registers) return Outcome::Continue;
  std::string record = "REG";
  record.append(registers->begin(), registers->end());
  record.push_back(static_cast<char>(0xAA));
  // The registers already hold the region asked for. This is also how the round after a successful
  // write ends the loop.
  if (record == state.LastOptionRegs) return Outcome::Continue;

  StatusSink& status = cycle.Status();
  // Counting from 0, four writes can go out; the fifth round that still finds a difference gives
  // up instead of writing.
  if (++state.OptionRegsTries >= kMaxRegionTries) {
    status.Status("Error updating region", 4, kAttrError);
    return GiveUp(cycle);
  }
  // Permission is asked before each write, so a repeated round asks again.
  if (!cycle.tool.permission.AskPermission()) {
    status.Status("Unknown parameter: " + original, 4, kAttrError);
    return GiveUp(cycle);
  }
  Link& link = cycle.GetLink();
  // The transformed check value stays in the state: its four bytes close the command, highest
  // first, and the reply is then shifted into the same field.
  state.OptionRegsCheck = ApplyWordTransform(cycle.tool.ctx.values.optionRegsCheckTransform,
                                             state.OptionRegsCheck);
  std::vector<uint8_t> command = {kRegionWritePrefix};
  command.insert(command.end(), record.begin(), record.end());
  for (int shift = 24; shift >= 0; shift -= 8) {
    command.push_back(static_cast<uint8_t>(state.OptionRegsCheck >> shift));
  }
  link.SendCommand(command);
  state.Countdown = 800;
  int got = 0;
  while (got < 4 && !link.TimedOut()) {
    link.PumpStep();
    uint8_t b = 0;
    if (link.ReceiveByte(b)) {
      // Four reply bytes 01 02 03 04 leave 0x01020304 in the low 32 bits, pushing the sent value
      // out of them.
      state.OptionRegsCheck = state.OptionRegsCheck << 8 | b;
      ++got;
    }
    if (state.StopRequest) return Outcome::Abort;
  }
  // This is also reached when the 800 countdown runs out before four bytes came, so a missing
  // reply alone does not count as a failed write.
  again = true;  // read the registers again: the write holds only when they say so
  return Outcome::Continue;
}

}  // namespace
}  // namespace isp
