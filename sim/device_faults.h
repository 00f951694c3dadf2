// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Faults a simulated device can be told to show, and the seeded dice that
// decide them, so a failing run repeats exactly with the same seed.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace isp::sim {

struct DeviceFaults {
  uint64_t seed = 1;
  double dropSentBytes = 0;                 // share (0..1) of sent bytes that never leave
  double corruptSentBytes = 0;              // share of sent bytes that leave with one bit flipped
  double loseAcks = 0;                      // share of "+" acknowledgements that are not sent
  std::vector<uint32_t> lostAcks;           // these acknowledgements (counted from 1) are not sent
  std::vector<uint32_t> ignoredWritePages;  // writes acknowledged but not carried out
  std::optional<uint32_t>
      silentAfterPage;  // after acknowledging this page's write, nothing more is sent
  std::optional<uint32_t>
      silentAfterCommands;               // after this many answered commands, nothing more is sent
  std::optional<uint32_t> unplugAtPage;  // the write of this page unplugs the device
  uint32_t replyDelayUs = 0;             // every answer leaves this much later
  bool blankCheckFails = false;          // the blank check ends in "-" although memory is blank
  // At the first command that begins with this byte the boot loader stops
  // answering for good: it hangs, its cable is pulled, or it floods the line
  // with noise at wire pace for as long as it is powered.
  std::optional<uint8_t> silentAtCommand;
  std::optional<uint8_t> unplugAtCommand;
  std::optional<uint8_t> floodAtCommand;
  // The memory protection stays set whatever lifts it.
  bool protectionStuck = false;
};

class FaultInjector {
 public:
  explicit FaultInjector(DeviceFaults faults);

  const DeviceFaults& Faults() const { return faults_; }

  struct Mangled {
    std::vector<uint8_t> bytes;
    uint32_t dropped = 0;
    uint32_t corrupted = 0;
  };
  // What actually leaves when the device sends `bytes`.
  Mangled Mangle(std::span<const uint8_t> bytes);

  // Called once per acknowledgement, in order: true when this one is lost.
  bool LoseNextAck();

  bool IgnoresWriteTo(uint32_t page) const;
  // One byte of the noise a flooding device sends.
  uint8_t NoiseByte() { return static_cast<uint8_t>(dice_()); }
  bool UnplugsAt(uint32_t page) const { return faults_.unplugAtPage == page; }
  bool SilentAfterPage(uint32_t page) const { return faults_.silentAfterPage == page; }
  bool SilentAfterCommands(uint32_t answered) const {
    return faults_.silentAfterCommands && answered >= *faults_.silentAfterCommands;
  }

 private:
  bool Chance(double share);

  DeviceFaults faults_;
  std::mt19937_64 dice_;
  uint32_t acks_ = 0;
};

}  // namespace isp::sim
