// SPDX-License-Identifier: GPL-2.0-or-later
// The device-type table: every type finds its one row, and the rows agree with
// what their columns mean (a trait that only makes sense beside another one).

#include <gtest/gtest.h>

#include <string>

#include "devices/device_types.h"

namespace isp {
namespace {

std::string Types(const DeviceTypeRow& row) {
  return std::to_string(row.types.first) + "-" + std::to_string(row.types.last);
}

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

TEST(DeviceTableTest, EveryTypeOfARowFindsThatRow) {
  for (const DeviceTypeRow& row : DeviceTypeRows()) {
    EXPECT_EQ(&TraitsFor(row.types.first), &row) << Types(row);
    EXPECT_EQ(&TraitsFor(row.types.last), &row) << Types(row);
    EXPECT_TRUE(IsKnownType(row.types.first)) << Types(row);
  }
}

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
  bool (*holds)(const DeviceTypeRow&);
};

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
       return (r.finishWait.signal == FinishSignal::Usb) == r.Has(kReturnsOverUsb);
     }},
    {"a device that signals its finish on the line writes memory or is HID",
     [](const DeviceTypeRow& r) {
       const FinishSignal s = r.finishWait.signal;
       return Implies(s != FinishSignal::PortBack && s != FinishSignal::None,
                      r.Has(kWritesMemory) || r.IsHid());
     }},
    {"the port is opened for the wait exactly when the device answers on the line",
     [](const DeviceTypeRow& r) {
       const FinishSignal s = r.finishWait.signal;
       const bool onLine = s == FinishSignal::Run || s == FinishSignal::Prompt || s == FinishSignal::Ready;
       return onLine == (r.finishWait.openDivisor != 0);
     }},
    {"a finish wait of its own belongs to a device that finishes by itself",
     [](const DeviceTypeRow& r) {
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
       return r.raise.line.empty() == (r.raise.divisor == 0) &&
              (r.increase.word == 0) == (r.increase.divisor == 0);
     }},
};

TEST(DeviceTableTest, RowsAgreeWithWhatTheirColumnsMean) {
  for (const Property& property : kProperties) {
    for (const DeviceTypeRow& row : DeviceTypeRows()) {
      EXPECT_TRUE(property.holds(row)) << property.name << ": types " << Types(row);
    }
  }
}

}  // namespace
}  // namespace isp
