// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Everything the link and the cycle need to know about a device type, in one
// row per range of alike types: how it is reached and framed, how it enters
// ISP mode, how it restarts and finishes, what the operator is told. The cycle
// and the link look a type up here instead of testing type numbers; the device
// type sets are columns of this table.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/type_ranges.h"
#include "devices/line_rates.h"

namespace isp {

// Named steps that bring a type into ISP mode (devices/entry_recipe.h).
struct EntryRecipe;

// How messages to the device are wrapped on the COM port.
enum class Framing : uint8_t {
  Raw,
  HexLine,    // text lines with a check
  XnRelay,    // through the relay, unless connected directly
  Bus,        // expanders on the RS-485 bus
  HidFramed,  // USB HID, framed reports
  HidPlain,   // USB HID, one plain report per command
};

// Membership of a type in the sets the phases choose their routes by.
enum Trait : uint64_t {
  kSelfRestart = 1ull << 0,            // always met in restart mode
  kFullAutoRestart = 1ull << 1,        // met in restart mode under FULLAUTO
  kSlowModeOffered = 1ull << 2,        // "&Slow mode" is offered
  kReportsType = 1ull << 3,            // the ISP module must report a device type
  kWritesMemory = 1ull << 4,           // the write step writes to memory; the window stays enabled
  kReruns = 1ull << 5,                 // finishes its update by itself after the restart
  kNoVerify = 1ull << 6,               // the verify step is skipped
  kBusExpander = 1ull << 7,            // updated one bus address after the other
  kRestoresDefaults = 1ull << 8,       // default settings may be restored
  kNoStartLine = 1ull << 9,            // the boot loader says its ready word unasked
  kNoConfirmOnRestart = 1ull << 10,    // restart mode skips the ready-word wait
  kReenumerates = 1ull << 11,          // becomes another USB serial port in ISP mode
  kAddressCard = 1ull << 12,           // a card on an address bus: its address is asked
  kShowsCardAddress = 1ull << 13,      // the confirmation names the card's address
  kImageMark = 1ull << 14,             // a random mark goes into the image
  kRestartUnacked = 1ull << 15,        // the restart is not acknowledged
  kNoRestartAfterWait = 1ull << 16,    // restarted by itself when it finished
  kSettlesAfterRestart = 1ull << 17,   // needs 400 ms after the restart
  kSerialRecord = 1ull << 18,          // keeps a serial number record
  kReturnsOverUsb = 1ull << 19,        // comes back over the USB link after a restart
  kSkipsErase = 1ull << 20,            // erases by itself
  kWritesEveryPage = 1ull << 21,       // every page is written, blank or not
  kKeepsEntrySpeed = 1ull << 22,       // never asked to raise its speed
  kNoUnlock = 1ull << 23,              // its flash needs no unlock pair
  kContinuesAfterWait = 1ull << 24,    // restarts itself, yet its pass goes on to the restart after the wait
  kAsksReplug = 1ull << 25,            // the operator unplugs and plugs its USB cable for ISP mode
  kUnscrambled = 1ull << 26,           // no key exchange: its commands go out unscrambled (109, 193..207, 30199)
  kRelayFlagOne = 1ull << 27,          // its relay frames carry flag 01 instead of 03
  kNoSecondQuestion = 1ull << 28,      // once updated in a run, it is not asked again
  kWriteLatch = 1ull << 29,            // its flash is opened before the erase and closed after the write
  kCountInImage = 1ull << 30,          // the image carries its page count and its last page apart
  kStmFlash = 1ull << 31,              // takes the STM unlock pair whatever its family
  kOwnUnlockPair = 1ull << 32,         // its flash takes an unlock pair of its own
  kClockVariantHardware = 1ull << 33,  // this hardware with an identity block runs the clock variant
  kNoClockVariantPackage = 1ull << 34, // a package for it with an identity block is never the clock variant
  kWritesRegion = 1ull << 35,          // takes region registers from the command line ("REG=")
  kNoRegisterCheck = 1ull << 36,       // its protection and option bytes are not checked
  kOldModuleCompanion = 1ull << 37,    // an ISP module older than 1.09 takes a companion image first
  kSettingsLossFrom100 = 1ull << 38,   // leaving program version 1.00 loses its settings
  kTableNeedsSameThird = 1ull << 39,   // against a table record, the third record characters must match
  kNoTableRecords = 1ull << 40,        // never paired with a table record
  kShowsSerialLine = 1ull << 41,       // its packages show the device's serial line
  kHidFrameLead = 1ull << 42,          // its framed HID commands begin with a lead byte
};

// How a USB HID device is brought into ISP mode.
enum class HidEntry : uint8_t {
  None,          // met in ISP mode
  IdentifyLoop,  // asked to identify itself every 3 s; restarted when it never does
  RestartLoop,   // asked for its boot loader, which it restarts into
  TwoPhase,      // its USB module first, then the processor behind it
};

// What a HID restart loop asks the device's program with.
enum class HidIspRequest : uint8_t { None, OwnRequest, XnOf87, XnOf98 };

// How a device that finishes its own update tells the waiting pass so.
enum class FinishSignal : uint8_t {
  PortBack,  // it comes back as a serial port
  Run,       // it says "run"
  Prompt,    // its boot loader says "?"
  Ready,     // it says "rdy"
  Usb,       // it comes back over the USB link
  None,      // its wait is part of the link selection
};

struct FinishWait {
  FinishSignal signal = FinishSignal::PortBack;
  uint16_t openDivisor = 0;  // 0: the port is not opened for the wait
  uint32_t ms = 75000;
};

// What the operator is told in restart mode before the first wait.
enum class RestartLine : uint8_t { WaitingForIsp, PowerCycle, None };

// What the operator is told outside restart mode before the entry.
enum class ServiceHint : uint8_t { None, Functions11To15, Function244, PowerCycle, Function09 };

// The line speed raised right after the key exchange.
struct SpeedRaise {
  std::string_view line;  // empty: none
  uint8_t command[3];
  uint16_t divisor;
};

// The line speed asked for before the version checks (":" and a word).
struct SpeedIncrease {
  uint16_t word;  // 0: none
  uint16_t divisor;
};

struct DeviceTypeRow {
  TypeRange types;
  const EntryRecipe* entry = nullptr;  // none: no entry action
  Framing framing = Framing::Raw;
  uint64_t traits = 0;
  FinishWait finishWait{};
  RestartLine restartLine = RestartLine::WaitingForIsp;
  ServiceHint hint = ServiceHint::None;
  SpeedRaise raise{};
  SpeedIncrease increase{};
  // The lowest program version a device that reports option registers may be
  // given; empty: no floor.
  std::string_view floor{};
  // A boot loader that names this type means that one (0: this one).
  uint16_t reportedAs = 0;
  // A device of this type whose module names this hardware is of this type's hardware.
  uint16_t hardwareAlias = 0;
  // The step line of the entry outside restart mode; empty: "Starting ISP mode".
  std::string_view startLine{};
  // A module that named another type for this one takes no package older than this.
  std::string_view remapFloor{};
  // USB HID: the product ID the device reports (0: the type's code), its entry.
  uint16_t usbProduct = 0;
  HidEntry hidEntry = HidEntry::None;
  HidIspRequest hidRequest = HidIspRequest::None;
  // A USB module with a processor behind it: once the module is the same, the
  // processor's package follows in a new pass, through the ISP frame.
  uint16_t processorBehind = 0;

  bool Has(Trait trait) const { return (traits & trait) != 0; }
  bool IsHid() const { return framing == Framing::HidFramed || framing == Framing::HidPlain; }
  bool HasEntry() const { return entry != nullptr; }
};

// The row of a type (an effective type where the bus converter is connected
// directly); a type without a row gets one that does nothing.
const DeviceTypeRow& TraitsFor(uint16_t type);

// Whether the type has a row of its own.
bool IsKnownType(uint16_t type);

// Every row, in table order.
std::span<const DeviceTypeRow> DeviceTypeRows();

}  // namespace isp
