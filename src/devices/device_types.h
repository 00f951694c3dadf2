#pragma once
// Everything the link and the cycle need to know about a device type, in one
// row per range of alike types: how it is reached and framed, how it enters
// ISP mode, how it restarts and finishes, what the operator is told. The cycle
// and the link look a type up here instead of testing type numbers; the device
// type sets are columns of this table.

#include <cstdint>
#include <string_view>

#include "common/type_ranges.h"
#include "devices/entry_recipe.h"
#include "devices/line_rates.h"

namespace isp {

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
enum Trait : uint32_t {
  kSelfRestart = 1u << 0,          // always met in restart mode
  kFullAutoRestart = 1u << 1,      // met in restart mode under FULLAUTO
  kSlowModeOffered = 1u << 2,      // "&Slow mode" is offered
  kReportsType = 1u << 3,          // the ISP module must report a device type
  kWritesMemory = 1u << 4,         // the write step writes to memory; the window stays enabled
  kReruns = 1u << 5,               // finishes its update by itself after the restart
  kNoVerify = 1u << 6,             // the verify step is skipped
  kBusExpander = 1u << 7,          // updated one bus address after the other
  kRestoresDefaults = 1u << 8,     // default settings may be restored
  kNoStartLine = 1u << 9,          // the boot loader says its ready word unasked
  kNoConfirmOnRestart = 1u << 10,  // restart mode skips the ready-word wait
  kReenumerates = 1u << 11,        // becomes another USB serial port in ISP mode
  kAddressCard = 1u << 12,         // a card on an address bus: its address is asked
  kShowsCardAddress = 1u << 13,    // the confirmation names the card's address
  kImageMark = 1u << 14,           // a random mark goes into the image
  kRestartUnacked = 1u << 15,      // the restart is not acknowledged
  kNoRestartAfterWait = 1u << 16,  // restarted by itself when it finished
  kSettlesAfterRestart = 1u << 17, // needs 400 ms after the restart
  kSerialRecord = 1u << 18,        // keeps a serial number record
  kReturnsOverUsb = 1u << 19,      // comes back over the USB link after a restart
  kSkipsErase = 1u << 20,          // erases by itself
  kWritesEveryPage = 1u << 21,     // every page is written, blank or not
  kKeepsEntrySpeed = 1u << 22,     // never asked to raise its speed
  kNoUnlock = 1u << 23,            // its flash needs no unlock pair
};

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
  uint32_t traits = 0;
  FinishWait finishWait{};
  RestartLine restartLine = RestartLine::WaitingForIsp;
  ServiceHint hint = ServiceHint::None;
  SpeedRaise raise{};
  SpeedIncrease increase{};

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
