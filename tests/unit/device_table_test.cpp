// SPDX-License-Identifier: GPL-2.0-or-later
// The device-type table: every type finds its one row, and the rows agree with
// what their columns mean (a trait that only makes sense beside another one).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/type_ranges.h"
#include "devices/device_types.h"

namespace isp {
namespace {

// Names a row in failure messages by its range; a row for a single type 7 reads "7-7".
std::string Types(const DeviceTypeRow& row) {
  return std::to_string(row.types.first) + "-" + std::to_string(row.types.last);
}

// An empty table would pass the loop unchecked, hence the assertion before it. A row may cover one
// type, and gaps between rows are allowed, but a shared end is not: 1-3 followed by 3-5 fails, 1-3
// followed by 5-6 passes.
TEST(DeviceTableTest, RowsAreSortedAndDoNotOverlap) {
  const std::span<const DeviceTypeRow> rows = DeviceTypeRows();
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_LE(rows[i].types.first, rows[i].types.last) << Types(rows[i]);
    if (i > 0) {
      EXPECT_LT(rows[i - 1].types.last, rows[i].types.first) << Types(rows[i]);
    }
  }
}

// Compares addresses, not contents: TraitsFor must return a reference to the row in the table
// itself. Both ends of the range are looked up, where an off-by-one in the search would show.
TEST(DeviceTableTest, EveryTypeOfARowFindsThatRow) {
  for (const DeviceTypeRow& row : DeviceTypeRows()) {
    EXPECT_EQ(&TraitsFor(row.types.first), &row) << Types(row);
    EXPECT_EQ(&TraitsFor(row.types.last), &row) << Types(row);
    EXPECT_TRUE(IsKnownType(row.types.first)) << Types(row);
  }
}

// Type 0 lies below the first row, so it has none. TraitsFor must still return a row that can be
// read without a check, with no traits, raw framing, no entry and no speed change.
TEST(DeviceTableTest, ATypeWithoutARowDoesNothing) {
  const std::span<const DeviceTypeRow> rows = DeviceTypeRows();
  ASSERT_GT(rows.front().types.first, 0) << "type 0 is no device";
  const DeviceTypeRow& none = TraitsFor(0);
  EXPECT_FALSE(IsKnownType(0));
  EXPECT_EQ(none.traits, 0u);
  EXPECT_FALSE(none.HasEntry());
  EXPECT_EQ(none.framing, Framing::Raw);
  EXPECT_TRUE(none.raise.line.empty());
  EXPECT_EQ(none.increase.word, 0);
}

// A property every row must have, from the meaning of its columns.
struct Property {
  const char* name;
  // A plain function pointer is enough because the lambdas capture nothing, which also lets the
  // table be constexpr.
  bool (*holds)(const DeviceTypeRow&);
};

// True whenever a is false, so rows without the first trait pass. Both arguments are evaluated
// before the call, so b must be readable on every row, not only where a holds.
bool Implies(bool a, bool b) { return !a || b; }

constexpr Property kProperties[] = {
    {"a device that finishes its update by itself writes its memory itself",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kReruns), r.Has(kWritesMemory)); }},
    {"a device that erases by itself writes its memory itself",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kSkipsErase), r.Has(kWritesMemory)); }},
    {"bus expanders restart by themselves without a ready word",
     [](const DeviceTypeRow& r) {
       return Implies(r.Has(kBusExpander), r.Has(kSelfRestart) && r.Has(kNoConfirmOnRestart));
     }},
    {"bus expanders talk in bus frames and nobody is told to restart them",
     [](const DeviceTypeRow& r) {
       return Implies(r.Has(kBusExpander),
                      r.framing == Framing::Bus && r.restartLine == RestartLine::None);
     }},
    {"plain HID devices are HID devices",
     [](const DeviceTypeRow& r) { return Implies(r.framing == Framing::HidPlain, r.IsHid()); }},
    {"a HID device has no serial entry, speed change or service hint",
     [](const DeviceTypeRow& r) {
       return Implies(r.IsHid(), !r.HasEntry() && r.raise.line.empty() && r.increase.word == 0 &&
                                     r.hint == ServiceHint::None);
     }},
    {"only HID devices come back over the USB link",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kReturnsOverUsb), r.IsHid()); }},
    {"a device waited for over USB comes back over the USB link",
     [](const DeviceTypeRow& r) {
       // An equality, not an implication: the Usb signal without the trait fails, and so does the
       // trait without the signal.
       return (r.finishWait.signal == FinishSignal::Usb) == r.Has(kReturnsOverUsb);
     }},
    {"a device that signals its finish on the line writes memory or is HID",
     [](const DeviceTypeRow& r) {
       const FinishSignal s = r.finishWait.signal;
       // PortBack and None are left out as they are no signal on the line. Usb is not left out,
       // but such a row passes through IsHid(), given the two USB properties above.
       return Implies(s != FinishSignal::PortBack && s != FinishSignal::None,
                      r.Has(kWritesMemory) || r.IsHid());
     }},
    {"the port is opened for the wait exactly when the device answers on the line",
     [](const DeviceTypeRow& r) {
       const FinishSignal s = r.finishWait.signal;
       const bool onLine = s == FinishSignal::Run || s == FinishSignal::Prompt || s == FinishSignal::Ready;
       // Holds in both directions: a row waiting for Run, Prompt or Ready needs a divisor, and a
       // row with any other signal must leave it 0.
       return onLine == (r.finishWait.openDivisor != 0);
     }},
    {"a finish wait of its own belongs to a device that finishes by itself",
     [](const DeviceTypeRow& r) {
       // The default FinishWait is the yardstick: a row differing from it in signal, time or
       // divisor has a wait of its own. Changing those defaults therefore changes which rows need
       // kReruns.
       const FinishWait plain{};
       const bool own = r.finishWait.signal != plain.signal || r.finishWait.ms != plain.ms ||
                        r.finishWait.openDivisor != plain.openDivisor;
       return Implies(own || r.Has(kNoRestartAfterWait), r.Has(kReruns));
     }},
    {"going on after the wait is a choice of devices that restart by themselves",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kContinuesAfterWait), r.Has(kSelfRestart)); }},
    {"a type always met in restart mode needs no FULLAUTO rule",
     [](const DeviceTypeRow& r) { return !(r.Has(kSelfRestart) && r.Has(kFullAutoRestart)); }},
    {"the confirmation names an address only of address cards",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kShowsCardAddress), r.Has(kAddressCard)); }},
    {"only a device that re-enumerates is unplugged for it",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kAsksReplug), r.Has(kReenumerates)); }},
    {"a relay flag belongs to a relayed device",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kRelayFlagOne), r.framing == Framing::XnRelay); }},
    {"a device that keeps its entry speed is never asked for more",
     [](const DeviceTypeRow& r) { return Implies(r.Has(kKeepsEntrySpeed), r.increase.word == 0); }},
    {"a speed change names its speed",
     [](const DeviceTypeRow& r) {
       // Each pair is filled or left empty together. An increase word with divisor 0 gives false
       // == true and fails, as does a divisor without its word.
       return r.raise.line.empty() == (r.raise.divisor == 0) &&
              (r.increase.word == 0) == (r.increase.divisor == 0);
     }},
};

// Every property is tried on every row, and EXPECT goes on after a failure, so one run reports all
// the rows that break a rule.
TEST(DeviceTableTest, RowsAgreeWithWhatTheirColumnsMean) {
  for (const Property& property : kProperties) {
    for (const DeviceTypeRow& row : DeviceTypeRows()) {
      EXPECT_TRUE(property.holds(row)) << property.name << ": types " << Types(row);
    }
  }
}

// --- The cycle's device type sets -------------------------------------------------------
//
// Written from the cycle's own list of sets, not from the device table: every
// type code 1..65535 is looked up as the phases look it up, and belongs to a
// column exactly when the list has it. Type 199 is looked up by its
// effective type: 199 itself on the bus, 30199 when the converter is
// connected directly; the cycle puts "effective type 199" beside the bus
// modules wherever it speaks of them (SelfRestartTypes here; the identification,
// the decision and the restart for the bus modules).

struct ListedSet {
  const char* name;
  std::vector<TypeRange> members;
  bool (*column)(const DeviceTypeRow&);
};

constexpr uint16_t kLastCode = 65535;

// The members of `set` without those of `without`.
std::vector<TypeRange> Without(std::vector<TypeRange> set, std::vector<uint16_t> without) {
  std::vector<TypeRange> out;
  for (const TypeRange& r : set) {
    uint32_t first = r.first;
    for (uint32_t t = r.first; t <= r.last; ++t) {
      if (std::find(without.begin(), without.end(), t) == without.end()) continue;
      if (t > first) out.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(t - 1)});
      first = t + 1;
    }
    if (first <= r.last) out.push_back({static_cast<uint16_t>(first), r.last});
  }
  return out;
}

const std::vector<TypeRange> kHidTypes = {{100, 100}, {105, 105}, {131, 131}, {138, 138}, {141, 142},
                                          {144, 144}, {154, 154}, {159, 159}, {262, 262}};
const std::vector<TypeRange> kMemoryWriteTypes = {
    {26, 26},   {29, 30},   {37, 37},   {42, 42},   {99, 100},  {102, 102}, {105, 105},
    {116, 116}, {119, 125}, {131, 131}, {135, 138}, {140, 140}, {144, 144}, {146, 148},
    {150, 150}, {152, 154}, {157, 160}};

std::vector<ListedSet> CycleSets() {
  return {
      {"HidTypes", kHidTypes, [](const DeviceTypeRow& r) { return r.IsHid(); }},
      {"HidFramedTypes", Without(kHidTypes, {138, 159}),
       [](const DeviceTypeRow& r) { return r.framing == Framing::HidFramed; }},
      {"SelfRestartTypes (and effective type 199)",
       {{68, 75}, {80, 85}, {88, 88}, {97, 97}, {101, 102}, {109, 109}, {114, 118}, {123, 123},
        {134, 134}, {151, 151}, {160, 160}, {193, 198}, {199, 199}, {200, 207}},
       [](const DeviceTypeRow& r) { return r.Has(kSelfRestart); }},
      {"FullAutoRestartTypes",
       {{53, 55}, {79, 79}, {95, 95}, {99, 99}, {103, 103}, {129, 129}, {135, 135}, {137, 137}, {140, 140}},
       [](const DeviceTypeRow& r) { return r.Has(kFullAutoRestart); }},
      {"SlowModeTypes",
       {{1, 2}, {7, 7}, {11, 12}, {25, 25}, {27, 30}, {33, 34}, {36, 37}, {40, 42}, {45, 45}, {58, 58},
        {61, 61}, {99, 99}, {126, 126}, {135, 135}, {140, 140}},
       [](const DeviceTypeRow& r) { return r.Has(kSlowModeOffered); }},
      {"TypeReportingTypes",
       Without({{26, 26}, {95, 96}, {99, 100}, {105, 105}, {118, 118}, {124, 132}, {134, kLastCode}}, {254, 255}),
       [](const DeviceTypeRow& r) { return r.Has(kReportsType); }},
      {"MemoryWriteTypes", kMemoryWriteTypes, [](const DeviceTypeRow& r) { return r.Has(kWritesMemory); }},
      {"RerunTypes", Without(kMemoryWriteTypes, {137}), [](const DeviceTypeRow& r) { return r.Has(kReruns); }},
      {"NoVerifyTypes",
       {{26, 26}, {29, 30}, {37, 37}, {42, 42}, {99, 100}, {105, 105}, {131, 131}, {135, 135}, {138, 138},
        {140, 140}, {144, 144}, {146, 148}, {152, 154}, {157, 160}},
       [](const DeviceTypeRow& r) { return r.Has(kNoVerify); }},
      {"BusExpanderTypes (and effective type 199)", {{193, 198}, {199, 199}, {200, 207}},
       [](const DeviceTypeRow& r) { return r.Has(kBusExpander); }},
      {"DefaultRestoreTypes", {{12, 12}, {25, 25}, {27, 30}, {33, 34}, {36, 42}, {61, 61}},
       [](const DeviceTypeRow& r) { return r.Has(kRestoresDefaults); }},
  };
}

// The codes where the column and the list disagree, as text.
std::string Disagreements(const ListedSet& set) {
  std::string out;
  for (uint32_t t = 1; t <= kLastCode; ++t) {
    const auto type = static_cast<uint16_t>(t);
    const bool listed = InRanges(set.members, type);
    if (set.column(TraitsFor(type)) == listed) continue;
    out += (listed ? " +" : " -") + std::to_string(t);
    if (out.size() > 300) return out + " ...";
  }
  return out;
}

TEST(DeviceTableTest, TheColumnsHoldTheCyclesDeviceTypeSets) {
  for (const ListedSet& set : CycleSets()) {
    // "+n": the list has n, the column does not; "-n": the other way round.
    EXPECT_EQ(Disagreements(set), "") << set.name;
  }
}

// The bus converter connected directly is looked up as 30199 and is in none
// of them but the types that report a type (134 and above).
TEST(DeviceTableTest, TheDirectConverterIsInNoSetButTheReportingOne) {
  for (const ListedSet& set : CycleSets()) {
    EXPECT_EQ(set.column(TraitsFor(30199)), InRanges(set.members, 30199)) << set.name;
  }
  EXPECT_FALSE(TraitsFor(30199).Has(kSelfRestart));
  EXPECT_FALSE(TraitsFor(30199).Has(kBusExpander));
}

// HID devices, 109 and DeviceType 193..207 are never scrambled; the
// converter connected directly keeps its DeviceType 199.
TEST(DeviceTableTest, NeverScrambledAreHidType109AndTheExpanders) {
  const ListedSet set{"never scrambled", {{109, 109}, {193, 207}, {30199, 30199}},
                    [](const DeviceTypeRow& r) { return r.Has(kUnscrambled); }};
  EXPECT_EQ(Disagreements(set), "");
}

}  // namespace
}  // namespace isp
