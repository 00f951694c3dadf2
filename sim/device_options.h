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

// Where the device is when it is switched on.
enum class StartMode : uint8_t {
  BootLoader,      // in ISP mode: the boot loader prompts "?"
  NormalFirmware,  // running its program: entry keys and the restore exchange
};

// How the running program is asked to hand over to the boot loader.
enum class EntryMode : uint8_t {
  None,      // it is not: only a restart reaches the boot loader
  KeyWord,   // wake-up, entry key, then the entry word (low byte first)
  KeySpeed,  // wake-up, entry key, then one speed byte
  Secure,    // encrypted request and challenge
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

  std::string moduleVersion = "1.06";  // d.dd, as the identification states it
  IdReplyForm idReply = IdReplyForm::Y;
  uint16_t reportedType = 0;  // type in the identification; 0: deviceType

  StartMode start = StartMode::BootLoader;
  std::optional<EntryMode> entry;  // none: the usual mode of the device type
  SerialSettings bootLoaderSettings{19200, Parity::None};  // at switch-on in ISP mode
  SerialSettings firmwareSettings{19200, Parity::None};    // the program's line
  bool readyWordUnprompted = false;                        // ready word right after the prompt
  bool eraseNeedsUnlock = true;  // mass erase only after the flash unlock pair

  // Option registers (boot loaders from module version 5.00 report them).
  std::array<uint8_t, 8> regionRegisters{0x01, 0, 0, 0, 0, 0, 0, 0};
  bool memoryProtected = false;  // families with a protection byte start protected

  DeviceTiming timing;
  DeviceFaults faults;
  const SharedValues* values = nullptr;  // null: the built-in table
};

}  // namespace isp::sim
