// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB HID branches of the cycle: choosing the device, its entry loops,
// waiting for it to come back after its restart, and its restart.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "cycle/cycle.h"

namespace isp {

// The USB module's resynchronisation, sent unframed.
inline constexpr std::array<uint8_t, 7> kModuleResync = {0xE1, 0x00, 0x00, 0x00, 0x01, 0x00, 0xBA};

// Link selection: the single listed device, the operator's pick, or the
// wait for a device to be plugged in.
Outcome SelectHidDevice(Cycle& cycle);

// The entry loop of the row's `hidEntry`.
Outcome HidIspEntry(Cycle& cycle);

// The wait phase's count `w` once the device has finished.
inline constexpr uint8_t kFinishWaitDone = 255;

// One step of the wait for a device that finishes its update by itself and
// comes back over USB; raises `w` as the wait phase counts.
struct HidWaitLocals {
  bool reattachArmed = false;
  bool tried = false;
  uint32_t lastTryCountdown = 0;
  std::string lastReply;
};
void HidWaitStep(Cycle& cycle, uint8_t& w, HidWaitLocals& locals);
// The re-attach is switched off when the wait ends.
void EndHidWait(Cycle& cycle);

// The restart's USB parts: from the restart on the device's leaving is
// counted; after it, the second restart of a device met through the ISP
// frame, a reset right after the acknowledgement taken as one (not as the
// operator's stop), and forgetting devices that do not come back over USB.
// `acknowledged`: the device acknowledged the restart.
void HidBeforeRestart(Cycle& cycle);
void HidAfterRestart(Cycle& cycle, std::span<const uint8_t> restartCommand, bool acknowledged);
// Devices of a USB module: the module is told to restart as well.
void HidModuleRestart(Cycle& cycle);

}  // namespace isp
