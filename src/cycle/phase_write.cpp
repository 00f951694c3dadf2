// SPDX-License-Identifier: GPL-2.0-or-later
// The programming itself: erase, blank check, write every page, verify, and
// the family's closing command; up to three attempts.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cycle/command_enabling.h"
#include "cycle/cycle.h"
#include "cycle/option_registers.h"
#include "link/page_compare.h"
#include "packages/page_address.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMaxAttempts = 3;
// A device that finishes its update alone is met again and written again
// while it does not hold the package; a healthy one needs one pass, two with
// a companion image. Where nobody can press Stop, four are enough.
constexpr int kUnattendedWritePasses = 4;
constexpr uint32_t kBlankCheckProgressTotal = 8192;
constexpr uint8_t kBlankCheckCommand = 0x95;
// The blank check's dots usually come at the wire's pace. After the first one
// each look waits until this many more can be there: a long check wakes the
// program once per batch, not once per dot, and its "+" is seen at most this
// many byte times late.
constexpr std::size_t kDotsPerLook = 32;
// A paced look that finds fewer dots than this shows a device that sends them
// slower than the wire: the rest of the check takes each dot as it comes.
constexpr uint32_t kFewestDotsPerPacedLook = 2;

// Which looks of a blank check wait for a batch of dots.
class DotPacing {
 public:
  // One dot taken; `look` counts the link's waits so far. True when the next
  // look is to wait for a batch.
  bool Dot(uint64_t look) {
    if (look != look_) {
      // This dot begins a new look; it was paced when pacing was on at the
      // last dot of the look before.
      const bool thisLookPaced = on_ && dots_ > 0;
      if (lookPaced_ && dots_ < kFewestDotsPerPacedLook) on_ = false;
      lookPaced_ = thisLookPaced;
      look_ = look;
      dots_ = 0;
    }
    ++dots_;
    return on_;
  }

 private:
  bool on_ = true;
  bool lookPaced_ = false;
  uint64_t look_ = 0;
  uint32_t dots_ = 0;
};

// Devices with a write latch: opened before the erase, closed after the write.
const std::vector<uint8_t> kLatchOpen = {0x1D, 0x12};
const std::vector<uint8_t> kLatchClose = {0x1D, 0x00};
constexpr uint32_t kLatchOpenMs = 175;
constexpr uint32_t kLatchCloseMs = 800;

// Images that carry their own page count: the count less one, and the last page.
constexpr std::size_t kImagePageCountAt = 0xFC008;
constexpr std::size_t kImageLastPageAt = 0xFC000;

// Progress of the blank check per "." received.
struct FamilyRow {
  Family family;
  uint16_t blankStep;
};
constexpr FamilyRow kFamilyRows[] = {
    {Family::F256, 64},    {Family::F512, 32},    {Family::R224, 64},
    {Family::R448, 32},    {Family::R960, 17},    {Family::R4096, 4},
    {Family::P224, 3},     {Family::P416, 39},    {Family::P448, 36},
    {Family::P480, 35},    {Family::P896, 16},    {Family::P912, 16},
    {Family::P1920, 7},    {Family::P5604, 6},    {Family::P1984, 8},
    {Family::P1985, 128},  {Family::P4032, 4},    {Family::P7968, 2},
    {Family::P8064, 2},    {Family::P8096, 2},    {Family::P16256, 1},
    {Family::P9600, 52},   {Family::B50, 327},    {Family::B64, 372},
    {Family::B264, 69},   {Family::B800, 32},    {Family::B1000, 32},
    {Family::B1040, 32},  {Family::B256, 32},   {Family::B512, 32},
    {Family::B1024, 32},
};

const FamilyRow& RowOf(Family family) {
  for (const FamilyRow& row : kFamilyRows) {
    if (row.family == family) return row;
  }
  return kFamilyRows[0];
}

bool IsOneOf(Family f, std::initializer_list<Family> families) {
  return std::find(families.begin(), families.end(), f) != families.end();
}

// The flash unlock pair sent before the mass erase, if the device needs one.
std::vector<Bytes> UnlockPair(const DeviceTypeRow& row, Family f) {
  if (row.Has(kOwnUnlockPair)) return {{0x30, 0x9F, 0x1B, 0xDB, 0xCC}, {0x19, 0x55, 0x35, 0x42, 0x87}};
  const bool stmFamily = IsOneOf(f, {Family::P224, Family::P448, Family::P912, Family::R960,
                                     Family::P1920, Family::P4032, Family::P7968}) ||
                         row.Has(kStmFlash);
  if (stmFamily) {
    if (row.Has(kNoUnlock)) return {};
    return {{0x28, 0x45, 0x67, 0x01, 0x23}, {0x54, 0xCD, 0xEF, 0x89, 0xAB}};
  }
  if (f == Family::P480) return {{0x03, 0xEB, 0xCA, 0x5E, 0x3A}, {0x79, 0x61, 0x72, 0x35, 0x80}};
  if (f == Family::P416 || f == Family::P1984) {
    return {{0xCC, 0x23, 0x01, 0x67, 0x45}, {0xCC, 0xAB, 0x89, 0xEF, 0xCD}};
  }
  if (f == Family::R4096) return {{0x49, 0x57}, {0x49, 0x4C, 0x39}};
  return {};
}

bool WritesEveryPage(const DeviceTypeRow& row, Family f) {
  return f >= Family::B50 || f == Family::P9600 || row.Has(kWritesEveryPage);
}

enum class WriteStep { Done, NewAttempt, Abort };

WriteStep SendOrStop(Cycle& cycle, const Bytes& command, bool longCommand = false) {
  cycle.GetLink().SendAcked(command, longCommand);
  return cycle.StopRequested() ? WriteStep::Abort : WriteStep::Done;
}

WriteStep Erase(Cycle& cycle, Family f) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  cycle.Status().Add("Erasing");
  const DeviceTypeRow& row = cycle.Row();
  for (const Bytes& command : UnlockPair(row, f)) {
    if (SendOrStop(cycle, command) == WriteStep::Abort) return WriteStep::Abort;
  }
  if (f == Family::P416 || f == Family::P1984) state.EraseVariantDone = true;
  if (row.Has(kWriteLatch)) {
    if (SendOrStop(cycle, kLatchOpen) == WriteStep::Abort) return WriteStep::Abort;
    cycle.tool.host.Sleep(kLatchOpenMs);
  }
  Bytes erase = {static_cast<uint8_t>(state.ModuleVersion >= "500" ? 0x8B : 'k')};
  if (f == Family::P5604) erase.push_back(0x0B);
  const int times = f == Family::F256 ? 2 : 1;
  for (int i = 0; i < times; ++i) {
    link.SendTiming(16000);
    if (state.StopRequest) return WriteStep::Abort;
    if (SendOrStop(cycle, erase, true) == WriteStep::Abort) return WriteStep::Abort;
  }
  return WriteStep::Done;
}

WriteStep BlankCheck(Cycle& cycle, Family f) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  StatusSink& status = cycle.Status();
  status.Status("ok", 4, 0);
  status.Add("Blank checking");
  link.SendTiming(5);
  if (state.StopRequest) return WriteStep::Abort;
  status.Progress(0, kBlankCheckProgressTotal, 1);
  link.SendCommand(std::array<uint8_t, 1>{kBlankCheckCommand});
  const uint16_t step = RowOf(f).blankStep;
  uint32_t count = 0;
  DotPacing pacing;
  while (true) {
    state.Countdown = 2200;
    const std::optional<uint8_t> b = link.AwaitByte();
    if (state.StopRequest && !link.TimedOut()) return WriteStep::Abort;
    if (!b) {
      state.StopRequest = false;
      link.DrainInput();
      return WriteStep::NewAttempt;
    }
    if (*b == '.') {
      count += step;
      if (pacing.Dot(link.Waits())) link.SleepThroughReply(0, kDotsPerLook);
    } else if (*b == '+') {
      count = 0;
    } else if (*b == '-') {
      link.DrainInput();
      return WriteStep::NewAttempt;
    }
    status.Progress(count, kBlankCheckProgressTotal, 1);
    // Only the device's "+" says the memory is blank: a stray byte before the
    // first "." leaves the count at 0 too, and must not pass as blank.
    if (*b == '+') {
      status.Status("ok", 4, 0);
      return WriteStep::Done;
    }
  }
}

// The page count an image carries: its stored value plus one. None when it
// cannot be written as it says: no count (erased bytes wrap to no page at
// all), or pages, or the last page itself, beyond the package's image pages.
std::optional<uint32_t> CarriedPageCount(const ProgramImage& image, const FamilyInfo& info) {
  const std::size_t imageEnd = std::size_t{info.imagePages} * kPageSize;
  if (kImageLastPageAt + kPageSize > imageEnd) return std::nullopt;
  const uint32_t at = kImagePageCountAt;
  const uint32_t stored = static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
                          static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
  if (stored >= info.imagePages) return std::nullopt;
  return stored + 1;
}

uint32_t PageCountFor(const DeviceTypeRow& row, const ProgramImage& image, const FamilyInfo& info) {
  if (!row.Has(kCountInImage)) return info.writeCount;
  return CarriedPageCount(image, info).value_or(0);
}

// Checked before anything is erased: a count that cannot be written leaves
// the device as it is.
bool PageCountWritable(Cycle& cycle, Family f) {
  if (!cycle.Row().Has(kCountInImage)) return true;
  if (CarriedPageCount(cycle.tool.ctx.image, GetFamilyInfo(f))) return true;
  cycle.Status().Add("Page count in file");
  cycle.Status().Status("ERROR", 4, kAttrError);
  // No wait was cut short: the line keeps its ERROR.
  cycle.State().Countdown = 0;
  return false;
}

WriteStep Write(Cycle& cycle, Family f) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  const ProgramImage& image = cycle.tool.ctx.image;
  const FamilyInfo& info = GetFamilyInfo(f);
  const DeviceTypeRow& row = cycle.Row();
  cycle.Status().Add(row.Has(kWritesMemory) ? "Writing to memory" : "Programming");
  link.SendTiming(65);
  if (state.StopRequest) return WriteStep::Abort;
  const uint32_t count = PageCountFor(row, image, info);
  const uint8_t prefix = state.ModuleVersion >= "500" ? 0x83 : '#';
  const bool everyPage = WritesEveryPage(row, f);
  for (uint32_t page = info.firstPageCompared; page < count; ++page) {
    // An image that carries its page count carries its last page apart.
    const std::size_t source = (row.Has(kCountInImage) && page == count - 1)
                                   ? kImageLastPageAt
                                   : static_cast<std::size_t>(page) * kPageSize;
    if (source + kPageSize > kProgramImageSize) return WriteStep::Abort;
    const uint8_t* bytes = image.data() + source;
    const bool blank = std::all_of(bytes, bytes + kPageSize, [](uint8_t b) { return b == 0xFF; });
    if (!blank || everyPage) {
      const PageAddressBytes address = EncodePageAddress(info, page);
      Bytes command(1 + address.size + kPageSize);
      command[0] = prefix;
      const auto pageBytesAt = std::copy_n(address.bytes.begin(), address.size, command.begin() + 1);
      std::copy_n(bytes, kPageSize, pageBytesAt);
      const WaitLabel label(link, "the page " + std::to_string(page) + " acknowledgement");
      if (SendOrStop(cycle, command) == WriteStep::Abort) return WriteStep::Abort;
    }
    cycle.Status().Progress(page, count - 1, 1);
  }
  if (row.Has(kWriteLatch)) {
    if (SendOrStop(cycle, kLatchClose) == WriteStep::Abort) return WriteStep::Abort;
    cycle.tool.host.Sleep(kLatchCloseMs);
  }
  cycle.Status().Status("ok", 4, 0);
  return WriteStep::Done;
}

WriteStep Close(Cycle& cycle, Family f) {
  if (IsOneOf(f, {Family::B50, Family::B64, Family::B264, Family::B1040, Family::B256,
                  Family::B512, Family::B1024})) {
    if (SendOrStop(cycle, {'2'}) == WriteStep::Abort) return WriteStep::Abort;
    cycle.Status().Status("ok", 4, 0);
  } else if (f == Family::B800) {
    return SendOrStop(cycle, {0xCC, 0x56, 0xAE});
  } else if (f == Family::P8064 || f == Family::P16256) {
    return SendOrStop(cycle, {0xCC, 0x23, 0x01, 0x67, 0x45, 0xAB, 0x89, 0xEF, 0xCD});
  }
  return WriteStep::Done;
}

// Counts a write pass about to begin; false when nobody can press Stop and
// enough passes were written (the cycle then ends on GaveUp).
bool MayStartWritePass(Cycle& cycle) {
  CycleState& state = cycle.State();
  ++cycle.locals.WritePasses;
  if (StopOffered(state, cycle.Row(), false)) return true;
  if (cycle.locals.WritePasses <= kUnattendedWritePasses) return true;
  state.GaveUp = DeviceLost::NotKept;
  state.StopRequest = true;
  return false;
}

}  // namespace

Outcome EraseWriteVerify(Cycle& cycle) {
  CycleState& state = cycle.State();
  const Family family = *state.ProcessorFamily;
  state.WriteTries = 0;
  if (!PageCountWritable(cycle, family)) return Outcome::Abort;
  while (true) {
    cycle.locals.ProgrammingStarted = true;
    state.KeepAliveTicks = 0;
    if (++state.WriteTries >= kMaxAttempts + 1) return Outcome::Abort;
    const DeviceTypeRow& row = cycle.Row();
    if (!StopOffered(state, row, true)) AllDisable(cycle.tool, true);

    switch (CheckOptionRegisters(cycle, true)) {
      case OptionRegistersResult::NeedsUpdate: return Outcome::Next;
      case OptionRegistersResult::RestartPass: return Outcome::RestartPass;
      case OptionRegistersResult::RetryEntry: return Outcome::RetryEntry;
      default: break;
    }
    // A pass counts once the registers let it write.
    if (state.WriteTries == 1 && !MayStartWritePass(cycle)) return Outcome::Abort;
    cycle.GetLink().KeyExchange();
    if (state.StopRequest) return Outcome::Abort;

    if (!row.Has(kSkipsErase)) {
      if (Erase(cycle, family) == WriteStep::Abort) return Outcome::Abort;
      const WriteStep blank = BlankCheck(cycle, family);
      if (blank == WriteStep::Abort) return Outcome::Abort;
      if (blank == WriteStep::NewAttempt) continue;
    }
    if (Write(cycle, family) == WriteStep::Abort) return Outcome::Abort;
    if (!row.Has(kNoVerify)) {
      const bool equal = ComparePages(cycle.GetLink(), cycle.tool.ctx.image, "Verifying", true);
      if (state.StopRequest) return Outcome::Abort;
      if (!equal) {
        cycle.Status().Status("ERROR", 4, kAttrError);
        continue;
      }
    }
    if (Close(cycle, family) == WriteStep::Abort) return Outcome::Abort;
    if (row.Has(kReruns)) state.RerunAfterRestart = true;
    cycle.locals.Verified = true;
    cycle.locals.UpdatedEarlier = true;
    return Outcome::Finish;
  }
}

}  // namespace isp
