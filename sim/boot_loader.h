// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The boot loader of a simulated device in ISP mode: it reads command frames
// with its own scrambler, checks them, and acts on the commands of its family
// (identification, version block, timing, speed, erase, blank check, page
// write, page values, option registers, restart), answering "+" or its reply.
// Frames it cannot read and commands it does not know get no answer.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_counters.h"
#include "sim/device_identity.h"
#include "sim/device_options.h"
#include "sim/device_output.h"
#include "sim/flash_memory.h"
#include "sim/isp_frame_reader.h"
#include "sim/option_registers.h"
#include "sim/stream_scrambler_device.h"

namespace isp::sim {

class BootLoader {
 public:
  struct Context {
    const DeviceOptions& options;
    const SharedValues& values;
    FlashMemory& flash;
    const DeviceIdentity& identity;
    DeviceOutput& output;
    FaultInjector& faults;
    DeviceCounters& counters;
  };
  // `leave` runs when the boot loader hands over to the program (restart);
  // `restartIntoIsp` when it restarts into itself.
  BootLoader(Context context, std::function<void()> leave, std::function<void()> restartIntoIsp);

  // ISP mode begins at the output's current settings; the boot loader makes
  // itself known as `greeting` says.
  void Enter(Greeting greeting);
  // ISP mode ends; nothing scheduled by it runs any more.
  void Stop();
  void OnByte(uint8_t byte);
  // A whole command that arrived without the command frame: out of a USB
  // message, which carries its own length, or one command per bus frame.
  void OnWholeCommand(std::span<const uint8_t> command);
  // A command out of a plain USB report, zeros after it up to the report's
  // length: the boot loader takes the longest head that one of its commands
  // fits, as the device knows its commands' lengths by their first byte.
  void OnPaddedCommand(const std::vector<uint8_t>& padded);

  bool Scrambled() const { return scrambler_.IsOn(); }
  uint32_t StreamKey() const { return scrambler_.Key(); }
  int ModuleVersion() const { return moduleVersion_; }
  const OptionRegisterModel& Registers() const { return registers_; }

 private:
  using Bytes = std::span<const uint8_t>;
  using Handler = bool (BootLoader::*)(Bytes);

  void OnCommand(const std::vector<uint8_t>& command);
  // The faults that take the boot loader away at a command: true once it has
  // stopped handling commands.
  bool FailsAt(Bytes command);
  bool AnnouncementStep(Bytes command);
  void WatchForStartLine(uint8_t byte);
  void HandOver(const std::function<void()>& next);
  void Greet(EntryStyle style, uint64_t delayUs, uint64_t repeatUs, uint64_t session);
  void SendReadyWord(uint64_t delayUs = 0);
  // Answers leave once the work in hand (an erase, a write) is done.
  void Reply(Bytes bytes, uint64_t workUs = 0);
  void Ack(uint64_t workUs = 0);
  uint64_t FinishWork(uint64_t workUs);

  // Link and identity (boot_loader.cpp).
  bool KeyExchange(Bytes command);
  bool Timing(Bytes command);
  bool SpeedChange(Bytes command);
  bool Identify(Bytes command);
  bool VersionBlock(Bytes command);
  bool StreamKeyCheck(Bytes command);
  bool StreamKeyComplement(Bytes command);
  bool Restart(Bytes command);
  bool OptionRegisters(Bytes command);

  // Memory (boot_loader_memory.cpp).
  bool UnlockStep(Bytes command);
  bool FixedAcknowledged(Bytes command);
  bool MassErase(Bytes command);
  bool BlankCheck(Bytes command);
  bool PageWrite(Bytes command);
  bool PageRequest(Bytes command);
  std::optional<uint32_t> AddressedPage(Bytes addressBytes) const;
  std::size_t AddressSize() const;

  static const std::vector<Handler>& Handlers();

  Context context_;
  std::function<void()> leave_;
  std::function<void()> restartIntoIsp_;
  StreamScramblerDevice scrambler_;
  IspFrameReader reader_;
  OptionRegisterModel registers_;
  int moduleVersion_;
  bool active_ = false;
  bool heardAnything_ = false;
  bool failed_ = false;  // hung, unplugged or flooding: it handles nothing more
  uint64_t session_ = 0;
  std::string recentText_;
  std::array<uint8_t, 8> streamKeyBytes_{};
  bool streamKeySeen_ = false;
  int unlockStep_ = 0;  // 0 locked, 1 first half of a pair heard, 2 unlocked
  uint64_t busyUntilUs_ = 0;
  enum class Announcement : uint8_t {
    None,
    AwaitingKey,
    AwaitingConfirmation,
    AwaitingFixedCommand,  // the second form: the shared 16-byte command
  };
  Announcement announcement_ = Announcement::None;
  std::mt19937_64 keyDice_;
};

// "1.06" -> 106; 0 for a text that is no version.
int ModuleVersionNumber(const std::string& text);

// The word the family's boot loader says when ISP mode is confirmed.
std::string ReadyWordOf(const FamilyInfo& info);

}  // namespace isp::sim
