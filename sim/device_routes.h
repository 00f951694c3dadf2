// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How each device type is brought into ISP mode, seen from the device: the
// lines its program listens on and what it must hear there, how its boot
// loader greets after an entry and at switch-on, and what else its program
// answers. One row per group of alike types; a type without a row is reached
// only by switching it on in ISP mode and greets with "?" at 19200.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/serial_device.h"
#include "sim/device_options.h"
#include "sim/framed_line.h"

namespace isp::sim {

// The order of the entry word's bytes after the key.
enum class WordOrder : uint8_t { LowFirst, HighFirst };

// A line the program may listen on for its key, and the word it expects there.
// The key is the route's unless the line names another type's or the second key.
struct KeyLine {
  SerialSettings at;
  uint16_t word = 0;
  uint16_t keyOfType = 0;  // 0: the route's key
  bool secondKey = false;  // the type's second key (keyB)
};

// Which of the type's shared entry messages the program expects on a line.
enum class EntryMessageKind : uint8_t { Plain, Fast };  // entryMessage, fastEntryMessage
struct MessageLine {
  SerialSettings at;
  EntryMessageKind kind = EntryMessageKind::Plain;
  bool afterWake = false;  // the message counts only right after the wake-up burst
};

// A command a card on an address bus takes after its address, and its reply.
struct CardCommand {
  std::string_view command;
  std::string_view reply;
};

struct DeviceRoute {
  EntryMode entry = EntryMode::None;
  // KeyWord: the lines the program may listen on (the first is its usual one)
  // and the word it expects on each, in this order after the key.
  std::vector<KeyLine> keyLines;
  WordOrder wordOrder = WordOrder::LowFirst;
  // The entry key is that of this type (0: the device's own type).
  uint16_t keyType = 0;
  bool keyless = false;           // only the word follows the wake-up
  bool wakeFirst = true;          // the key comes right after the wake-up burst
  bool typeByteAfterKey = false;  // one byte holding the device type between key and word
  // Burst: this many 0xFF, then the type's entry sequence (or this text).
  uint16_t burstLength = 0;
  std::string_view burstText;
  // EntryMessage: the lines and the message expected on each.
  std::vector<MessageLine> messageLines;
  // AddressCard: the commands it answers.
  std::vector<CardCommand> cardCommands;
  // The program's line when it has neither key nor message lines.
  SerialSettings programLine{19200, Parity::None};

  // After an entry the boot loader talks without parity at this rate (none:
  // the rate the entry was heard at), greeting this long after the entry
  // (0: `timing.promptUs`), long enough for the tool to reopen its port.
  std::optional<uint32_t> answerBaud;
  EntryStyle answerStyle = EntryStyle::Prompt;
  uint32_t answerDelayUs = 0;
  // The greeting comes again every `timing.greetingRepeatUs` until a byte is
  // heard (the tool drains, reopens or waits long for it).
  bool answerRepeats = false;

  // Switched on in ISP mode (the operator's restart).
  SerialSettings restartLine{19200, Parity::None};
  EntryStyle restartStyle = EntryStyle::Prompt;

  bool restoresDefaults = false;      // the program takes the defaults-restore exchange
  bool finishesUpdateItself = false;  // after a restart that follows a write
  // Once finished alone: the word it says then (none, "run", "rdy") at this
  // rate; then its program runs, or else its boot loader greets as at switch-on.
  std::string_view finishWord;
  uint32_t finishWordBaud = 115200;
  bool finishRunsProgram = false;
  bool keepsSerialRecord = false;     // the program answers the serial query and write

  // The link framing on its line (XnRelay: the flag of the tool's frames).
  LinkFraming link = LinkFraming::Raw;
  uint8_t xnFlag = 0;
  uint8_t burstBytes = 0;              // Sequence: the 0xFF bytes before the entry sequence
  bool reenumerates = false;           // another USB serial port in ISP mode
  bool restartUnacknowledged = false;  // the restart command restarts it at once, without "+"
  // Never scrambled once in ISP mode (the bus converter): past its announcement it
  // reads plain command frames and takes no key exchange.
  bool neverScrambled = false;
};

const DeviceRoute& RouteOf(uint16_t deviceType);

// The entry mode a device type answers when the options do not say.
EntryMode UsualEntryMode(uint16_t deviceType);

// The lines a KeyWord program answers on: the route's, or for a type without
// them the lines of the two-byte-word handshake of the communication modules.
const std::vector<KeyLine>& KeyLinesOf(const DeviceRoute& route);

// The line the program listens on for its `attempt`-th way in (from 0): a key
// line, a message line, or its program line (attempt 0 only).
std::optional<SerialSettings> ProgramLineOf(const DeviceRoute& route, std::size_t attempt);

// A whole device of the type as it leaves the factory: running its program
// when it has an entry, else switched on in ISP mode; its program listening
// on its usual line; its boot loader greeting at its restart line.
DeviceOptions DeviceOptionsForType(uint16_t deviceType);

// Devices whose boot loader stores the pages it is sent in its memory by
// itself (erasing as it goes), so a write without an erase replaces a page.
bool WritesMemoryItself(uint16_t deviceType);

}  // namespace isp::sim
