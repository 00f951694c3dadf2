// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Everything that makes one simulated device: what it is, what its memory
// holds, how it is entered, how fast it works and which faults it shows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "host/serial_device.h"
#include "packages/identity_block.h"
#include "packages/processor_family.h"
#include "sim/device_faults.h"

namespace isp::sim {

// The highest address of a card on an address bus, and the highest serial
// number a keypad's record holds (3 bytes).
inline constexpr uint8_t kHighestCardAddress = 15;
inline constexpr uint32_t kHighestSerialNumber = 0xFFFFFF;

// Where the device is when it is switched on.
enum class StartMode : uint8_t {
  BootLoader,      // in ISP mode: the boot loader prompts "?"
  NormalFirmware,  // running its program: entry keys and the restore exchange
};

// How the running program is asked to hand over to the boot loader.
enum class EntryMode : uint8_t {
  None,          // it is not: only a restart reaches the boot loader
  KeyWord,       // wake-up, entry key, then the entry word of the line it listens on
  KeySpeed,      // wake-up, entry key, then one speed byte
  Secure,        // encrypted request and challenge
  Challenge,     // it sends a challenge line; the right response starts the boot loader
  EntryMessage,  // a fixed message, one per line it may listen on
  AddressCard,   // a card on an address bus: its address and a command
  KeyOnly,       // wake-up and the entry key alone, on one of its lines
  BareKey,       // the entry key alone, without wake-up (inside the link framing)
  Sequence,      // a short burst of 0xFF, then the type's entry sequence
  UsbMessage,    // the entry message, answered with the ready word; then it re-enumerates
  ByOperator,    // none: the operator starts the boot loader (service functions, power cycle)
  Burst,         // a run of 0xFF, then a fixed sequence
  WakeRequest,   // a wake request it answers, then a checked entry message
  KeyFrame,      // the entry key inside an unscrambled command frame
};

// How the boot loader makes itself known when ISP mode begins.
enum class EntryStyle : uint8_t {
  Quiet,     // says nothing
  Prompt,    // "?"
  Announce,  // "????????", then takes a stream key under the opening key
  Announce2,  // "?", then takes the shared fixed command unscrambled and says "?"
};

// How and when the boot loader makes itself known when ISP mode begins.
struct Greeting {
  EntryStyle style = EntryStyle::Prompt;
  uint64_t delayUs = 0;
  // Greet again this often until a byte is heard; 0: once (a prompt then
  // still repeats at `timing.promptRepeatUs` when that is set).
  uint64_t repeatUs = 0;
};

// The form of the answer to the identification command "Y".
enum class IdReplyForm : uint8_t {
  LowerV,     // "v" d "." d d S
  W,          // "W" d "." d d type S
  Y,          // "Y" d "." d d typeHigh typeLow S
  UpperV,     // "V" d "." d d typeHigh typeLow A B ~A ~B
  OldModule,  // "103" 0x94
};

struct DeviceTiming {
  uint32_t turnaroundUs = 0;    // before every answer (USB adapters: 1 or 16 ms)
  uint32_t promptUs = 1'000;    // from switch-on or entry to the prompt "?"
  uint32_t promptRepeatUs = 0;  // repeat the start-up prompt until a byte is heard; 0: once
  uint32_t slowEntryAnswerUs = 150'000;  // after a slow speed byte, before "?" at 19200
  uint32_t eraseUs = 20'000;
  uint32_t pageWriteUs = 0;
  uint32_t blankCheckDotUs = 0;  // between two "." of the blank check
  uint32_t restartUs = 1'000;    // from the restart acknowledgement to the program
  // A greeting the tool may miss (the announcement at switch-on, the "?" after
  // finishing an update alone) comes again this often until a byte is heard.
  uint32_t greetingRepeatUs = 500'000;
  uint32_t challengeRepeatUs = 500'000;  // the program's challenge line, until answered
  uint32_t selfUpdateUs = 3'000'000;     // memory-write types finishing an update after the restart
  uint32_t reenumerationUs = 1'500'000;  // a USB serial device's port away while it restarts
  // Operator-started types: from the program's start until the operator has
  // run the service functions (or power-cycled) and the boot loader runs.
  uint32_t serviceStartUs = 2'000'000;
};

struct DeviceOptions {
  uint16_t deviceType = 0;
  Family family = Family::P448;

  // The program in flash: a package's data (its data length for the family)
  // or a raw memory image from address offset 0 (at most the flash size).
  // Empty: erased flash.
  std::vector<uint8_t> program;
  // Further packages' data whose identity the boot loader reports once its
  // flash holds their pages (after the tool wrote them).
  std::vector<std::vector<uint8_t>> knownPackages;
  // The identity block reported by page-table families when no package gives one.
  std::optional<std::array<uint8_t, kIdentityBlockSize>> identityBlock;
  // Its program ends in a header page that holds its own page index (the
  // program's page count) at byte 8; the package carries that page apart.
  bool pageCountHeader = false;

  std::string moduleVersion = "1.06";  // d.dd, as the identification states it
  IdReplyForm idReply = IdReplyForm::Y;
  uint16_t reportedType = 0;  // type in the identification; 0: deviceType

  StartMode start = StartMode::BootLoader;
  std::optional<EntryMode> entry;  // none: the usual mode of the device type
  // The boot loader at switch-on in ISP mode (DeviceOptionsForType gives the type's).
  EntryStyle greeting = EntryStyle::Prompt;
  SerialSettings bootLoaderSettings{19200, Parity::None};
  SerialSettings firmwareSettings{19200, Parity::None};    // the program's line
  // The entry attempt (from 0) whose line, key and word the program answers;
  // none: the first of the route's lines at `firmwareSettings`.
  std::optional<uint8_t> listenAttempt;
  bool readyWordUnprompted = false;                        // ready word right after the prompt
  bool eraseNeedsUnlock = true;  // mass erase only after the flash unlock pair

  // Option registers (boot loaders from module version 5.00 report them).
  std::array<uint8_t, 8> regionRegisters{0x01, 0, 0, 0, 0, 0, 0, 0};
  bool memoryProtected = false;  // families with a protection byte start protected

  // A card on an address bus: its address 0..15, and whether it answers its
  // command with something other than the reply.
  uint8_t cardAddress = 0;
  bool cardAnswersGarbage = false;

  // The serial record of the keypads that keep one: serial number (3 bytes)
  // and device key (none: drawn from the seed). A faulty record tells
  // another serial number at every query.
  uint32_t serialNumber = 1001;
  std::optional<uint32_t> serialKey;
  bool serialRecordChanges = false;

  // The link: a relay that is not there (the tool connected directly to the
  // device), a USB port that does not come back after the device restarted,
  // a restart command that restarts at once without "+".
  bool directConnection = false;
  bool portComesBack = true;
  bool restartUnacknowledged = false;
  // The boot loader is never scrambled once in ISP mode (the bus converter):
  // the stream key of its announcement serves the announcement
  // alone, and it does not know the key exchange.
  bool neverScrambled = false;

  DeviceTiming timing;
  DeviceFaults faults;
  const SharedValues* values = nullptr;  // null: the built-in table
};

}  // namespace isp::sim
