// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/option_registers.h"

#include <array>
#include <string>
#include <vector>

#include "devices/device_types.h"
#include "packages/identity_block.h"
#include "packages/image_fingerprint.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

using Result = OptionRegistersResult;
using Bytes = std::vector<uint8_t>;

constexpr int kQueryTries = 3;
constexpr uint32_t kQueryWaitMs = 1200;
constexpr std::string_view kUnprotectRestart = "Programming must restart in order to unprotect device.";
// The registers are set in the write step, where an automatic run or a
// locked window has nobody to press Stop. A healthy device needs at most
// one protection lift and one write of its option bytes in a whole cycle; a
// device that has been sent twice that and still reports otherwise does not
// keep what it is given.
constexpr int kUnattendedRegisterWrites = 4;

// The families handled by CheckBFamily; B256 and B512 among them use a shorter reply and commands
// of their own.
bool IsBFamily(Family f) {
  switch (f) {
    case Family::B50: case Family::B64: case Family::B264: case Family::B800: case Family::B1000:
    case Family::B1040: case Family::B256: case Family::B512: case Family::B1024: return true;
    default: return false;
  }
}
bool IsB256Or512(Family f) { return f == Family::B256 || f == Family::B512; }

// Sends a query and collects up to `count` bytes (at least one when `count`
// is 0) within 1.2 s. Empty on a time-out.
Bytes Query(Cycle& cycle, const Bytes& command, std::size_t count) {
  cycle.GetLink().SendCommand(command);
  const std::size_t wanted = count == 0 ? 1 : count;
  Bytes answer = ReceiveUpTo(cycle.GetLink(), wanted, kQueryWaitMs);
  // A partial answer is treated as none, so callers may index the reply up to the count they asked
  // for.
  if (answer.size() < wanted) return {};
  return answer;
}

// Up to three queries; a good answer, or nothing after the fourth try or a stop.
template <typename Good>
std::optional<Bytes> QueryWithTries(Cycle& cycle, const Bytes& command, std::size_t count, Good good) {
  // Each try has its own wait, so a silent device takes about 3 x 1.2 = 3.6 s.
  for (int attempt = 0; attempt < kQueryTries; ++attempt) {
    Bytes answer = Query(cycle, command, count);
    // Looked at before the answer is judged: after a stop even a good answer is dropped.
    if (cycle.StopRequested()) return std::nullopt;
    if (!answer.empty() && good(answer)) return answer;
  }
  return std::nullopt;
}

// False means that a stop is pending, and callers then give up without sending more.
bool Send(Cycle& cycle, const Bytes& command) {
  cycle.GetLink().SendAcked(command, false);
  return !cycle.StopRequested();
}

// Counts a lift or write about to be sent; false when nobody can press Stop
// and enough of them were sent (the cycle then ends on GaveUp).
bool MayWriteRegisters(Cycle& cycle) {
  CycleState& state = cycle.State();
  // Where the operator can stop the run, nothing is counted and there is no limit.
  if (StopOffered(state, cycle.Row(), true)) return true;
  // The count goes up before the comparison: the first four requests pass and the fifth gives up.
  // It is kept in cycle.locals, so it adds up over several checks.
  if (++cycle.locals.RegisterWrites <= kUnattendedRegisterWrites) return true;
  state.GaveUp = DeviceLost::RegistersStuck;
  state.StopRequest = true;
  return false;
}

// The 7 option bytes that follow the package's identity block.
std::array<uint8_t, 7> PackageOptionBytes(const Cycle& cycle, const FamilyInfo& info) {
  std::array<uint8_t, 7> bytes{};
  // The family must have an identity offset, and the image must reach seven bytes past the
  // identity block.
  const std::size_t at = *info.identityOffset + kIdentityBlockSize;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = cycle.tool.ctx.image[at + i];
  return bytes;
}

Result CheckBFamily(Cycle& cycle, bool write, Family family) {
  StatusSink& status = cycle.Status();
  const bool small = IsB256Or512(family);
  const FamilyInfo& info = GetFamilyInfo(family);
  const std::array<uint8_t, 7> wanted = PackageOptionBytes(cycle, info);
  status.Add("Option registers");
  if (write) {
    const Bytes first = small ? Bytes{0x19, 0x24, 0x86, 0xEB, 0x03, 0x97, 0x38}
                              : Bytes{0x02, 0x93, 0x13, 0xCD, 0x19, 0x72, 0x45};
    const Bytes second = small ? Bytes{0x06, 0x15, 0x40, 0x95, 0x28, 0x04, 0xCC}
                               : Bytes{0x25, 0x48, 0x93, 0x80, 0x33, 0x01, 0xFC};
    // Both commands must go through before the first query; a stop after the first keeps the
    // second from being sent.
    if (!Send(cycle, first) || !Send(cycle, second)) return Result::NeedsUpdate;
  }
  // Tested after the commands above, so in a write pass they go out to these devices too.
  if (TraitsFor(cycle.State().DeviceType).Has(kNoRegisterCheck)) {
    status.Status("?", 4, 0);
    return Result::NothingToCheck;
  }
  // Small families answer 1 state byte, 7 option bytes and 2 fingerprint bytes, 10 in all. The
  // others send each option byte with its inverse: 1 + 14 + 2 = 17.
  const std::size_t length = small ? 10 : 17;
  const auto fingerprintMatches = [length](const Bytes& reply) {
    ImageFingerprint fp;
    fp.Start();
    // Covers everything but the last two bytes, which hold the expected fingerprint, H before L: 8
    // bytes of 10, or 15 of 17.
    for (std::size_t i = 0; i + 2 < length; ++i) fp.Add(reply[i]);
    return reply[length - 2] == fp.H && reply[length - 1] == fp.L;
  };
  // Set once this call has lifted the protection; only then may the option bytes be written below.
  bool lifted = false;
  bool errorShown = false;
  while (true) {
    const std::optional<Bytes> reply = QueryWithTries(cycle, {'5'}, length, fingerprintMatches);
    if (!reply) return Result::NeedsUpdate;
    // The meaning of 0xAA is reversed between the groups: it marks a protected device in the small
    // families and an unprotected one in the others.
    const bool isProtected = small ? (*reply)[0] == 0xAA : (*reply)[0] != 0xAA;
    if (isProtected) {
      if (!write) return Result::NeedsUpdate;
      if (!MayWriteRegisters(cycle)) return Result::NeedsUpdate;
      // The second byte is a value that the test above takes as unprotected: 0x00 for the small
      // families, 0xAA for the others.
      if (!Send(cycle, small ? Bytes{0x34, 0x00} : Bytes{0x34, 0xAA})) return Result::NeedsUpdate;
      status.Status("protected", 4, 0);
      status.Add("");
      lifted = true;
      // Queries again, because the option bytes are compared only once the device reports itself
      // unprotected.
      continue;
    }
    bool equal = true;
    // For B50 and B64 the last two option bytes are not compared, though the write command below
    // still carries all seven.
    const std::size_t compared = (family == Family::B50 || family == Family::B64) ? 5 : 7;
    for (std::size_t k = 0; k < (small ? 7 : compared); ++k) {
      if (small) {
        equal = equal && (*reply)[1 + k] == wanted[k];
      } else {
        // Option byte k sits at 2k + 1 and its inverse right after it: byte 2 is at 5, its inverse
        // at 6.
        equal = equal && (*reply)[2 * k + 1] == wanted[k] &&
                (*reply)[2 * k + 2] == static_cast<uint8_t>(~wanted[k]);
      }
    }
    if (equal) break;
    if (!write) return Result::NeedsUpdate;
    // A difference without a lift in this call is shown as ERROR and not written. errorShown then
    // holds back the "ok", and the result is still InOrder.
    if (!lifted) {
      status.Status("ERROR", 4, kAttrError);
      errorShown = true;
      break;
    }
    // The command is 8 bytes long for the small families and 15 for the others, which get the
    // inverse after each value.
    Bytes command = {'3'};
    for (uint8_t b : wanted) {
      command.push_back(b);
      if (!small) command.push_back(static_cast<uint8_t>(~b));
    }
    if (!MayWriteRegisters(cycle) || !Send(cycle, command)) return Result::NeedsUpdate;
    status.Status("written", 4, 0);
    status.Add("");
    // The reply dates from before the write. If the old first option byte was no higher than the
    // wanted one, the loop queries again to confirm; if it was higher, say 2 against 1, the pass
    // has to restart.
    if ((*reply)[1] <= wanted[0]) continue;
    AskInSlot(cycle.tool.ctx.op, cycle.State(), kSlotUnprotect, kUnprotectRestart);
    return Result::RestartPass;
  }
  if (!errorShown) status.Status("ok", 4, 0);
  return Result::InOrder;
}

Result CheckP416(Cycle& cycle, bool write, Family family) {
  CycleState& state = cycle.State();
  StatusSink& status = cycle.Status();
  // Compared as text, which orders versions of equal length as numbers would: "104" is below
  // "200".
  const bool modern = state.ModuleVersion >= "200";
  const uint8_t third = family == Family::P416 ? 0xF8 : 0xFC;
  status.Add("Option registers");
  const std::optional<Bytes> reply =
      QueryWithTries(cycle, {static_cast<uint8_t>(modern ? 0xA0 : 0xB1)}, modern ? 3 : 2,
                     [](const Bytes&) { return true; });
  if (!reply) return Result::NeedsUpdate;
  // Older modules answer with two bytes. The expected 0xF8 is put between them so that one
  // comparison serves both: 01 FC becomes 01 F8 FC.
  const Bytes got = modern ? *reply : Bytes{(*reply)[0], 0xF8, (*reply)[1]};
  if (got == Bytes{0x01, 0xF8, third}) {
    status.Status("ok", 4, 0);
    return Result::InOrder;
  }
  if (!write) return Result::NeedsUpdate;
  // The flag lives in the cycle state, so a later check does not send these two commands again.
  if (!state.EraseVariantDone) {
    if (!Send(cycle, {0xCC, 0x23, 0x01, 0x67, 0x45}) || !Send(cycle, {0xCC, 0xAB, 0x89, 0xEF, 0xCD})) {
      return Result::NeedsUpdate;
    }
    state.EraseVariantDone = true;
  }
  // Each register has its own command, and only those that differ are sent. The middle one is
  // skipped for older modules, whose value was filled in above.
  if (got[0] != 0x01 && !Send(cycle, {static_cast<uint8_t>(modern ? 0xA1 : 0xB2)})) return Result::NeedsUpdate;
  if (modern && got[1] != 0xF8 && !Send(cycle, {0xA2})) return Result::NeedsUpdate;
  if (got[2] != third && !Send(cycle, {static_cast<uint8_t>(modern ? 0xA3 : 0xB3)})) return Result::NeedsUpdate;
  status.Status("protected", 4, 0);
  status.Add("");
  // No further query is made: the registers count as in order once the commands have gone through.
  status.Status("ok", 4, 0);
  return Result::InOrder;
}

Result CheckP1985(Cycle& cycle, bool write) {
  CycleState& state = cycle.State();
  StatusSink& status = cycle.Status();
  status.Add("Option registers");
  const std::optional<Bytes> reply = QueryWithTries(cycle, {0xB0}, 6, [](const Bytes&) { return true; });
  if (!reply) return Result::NeedsUpdate;
  // All six bytes must match; a single different one leads to the lift.
  if (*reply == Bytes{0xD9, 0x02, 0xFF, 0xFF, 0xFF, 0xFC}) {
    status.Status("ok", 4, 0);
    return Result::InOrder;
  }
  if (!write) return Result::NeedsUpdate;
  if (!MayWriteRegisters(cycle)) return Result::NeedsUpdate;
  static const Bytes kLift = {0xB1, 0x45, 0x67, 0x01, 0x23, 0xCD, 0xEF, 0x89, 0xAB, 0x45, 0x67, 0x01,
                              0x23, 0xCD, 0xEF, 0x89, 0xAB, 0xBB, 0x00, 0x00, 0x00, 0x03, 0xD9};
  cycle.GetLink().SendCommand(kLift);
  status.Status("protected", 4, 0);
  status.Add("Restarting");
  // The lift is followed by a new entry in restart mode instead of a query here, so its effect
  // shows only when this check runs again after that entry.
  state.RestartMode = true;
  return Result::RetryEntry;
}

Result CheckP8064(Cycle& cycle, bool write) {
  StatusSink& status = cycle.Status();
  status.Add("Option registers");
  while (true) {
    // A count of 0 asks for a single byte, and only '+' means that nothing is left to lift.
    const std::optional<Bytes> reply = QueryWithTries(cycle, {0xA4}, 0, [](const Bytes&) { return true; });
    if (!reply) return Result::NeedsUpdate;
    if (*reply == Bytes{'+'}) break;
    // `write` is tested first, so a pass that only checks adds nothing to the count of register
    // writes.
    if (!write || !MayWriteRegisters(cycle)) return Result::NeedsUpdate;
    if (!Send(cycle, {0xA5, 0x3B, 0x2A, 0x19, 0x08, 0x7F, 0x6E, 0x5D, 0x4C})) return Result::NeedsUpdate;
    status.Status("protected", 4, 0);
    // Opens a new status line for the outcome of the next query; the loop goes on until '+' comes,
    // a query fails or a limit or stop ends it.
    status.Add("");
  }
  status.Status("ok", 4, 0);
  return Result::InOrder;
}

}  // namespace

OptionRegistersResult CheckOptionRegisters(Cycle& cycle, bool write) {
  const std::optional<Family> family = cycle.State().ProcessorFamily;
  // With no family known, nothing is sent and no status line appears; the same goes for families
  // that none of the tests below name.
  if (!family) return Result::NothingToCheck;
  if (IsBFamily(*family)) return CheckBFamily(cycle, write, *family);
  if (*family == Family::P416 || *family == Family::P1984) return CheckP416(cycle, write, *family);
  if (*family == Family::P1985 || *family == Family::P5604) return CheckP1985(cycle, write);
  if (*family == Family::P8064 || *family == Family::P8096 || *family == Family::P16256) {
    return CheckP8064(cycle, write);
  }
  return Result::NothingToCheck;
}

}  // namespace isp
