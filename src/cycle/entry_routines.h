// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The entry steps that are whole procedures of their own: speed hunting,
// speed steps, message attempts, the secure request, the relay, the bursts
// and the challenge line.

#include <cstdint>
#include <span>

#include "common/shared_values.h"
#include "cycle/cycle.h"
#include "devices/entry_recipe.h"

namespace isp {

// The shared entry values of a type (empty ones for a type without any).
const EntryValues& EntryValuesOf(const Cycle& cycle, uint16_t type);

// The key at 19200, 9600, 4800, 2400 and 1200 until the boot loader answers
// at 28800; Abort when none did.
Outcome RunSpeedHunt(Cycle& cycle, const ByteString& key);

// Up to six attempts over three rates, each with its own word.
void RunSpeedSteps(Cycle& cycle, const ByteString& key, const SpeedStepsArgs& args);

// Six attempts, the short message at 19200 and the long one at 115200 in turn;
// Abort when the boot loader never answered.
Outcome RunEntryMessages(Cycle& cycle, const EntryValues& values);

// The encrypted request and its echo; false when the device's answer was not one.
bool RunSecureRequest(Cycle& cycle);

// A message the relay reads as it stands, outside the relay's framing.
void SendUnframed(Cycle& cycle, const ByteString& message);

// 256 single 0xFF at the rate, then the entry sequence.
void SendBurst(Link& link, uint16_t divisor, std::span<const uint8_t> sequence);

// Two single 0xFF with 60 ms of listening after each, then the message with a
// 200 ms pause before its last byte.
void SendAfterTwoWakeBytes(Link& link, std::span<const uint8_t> message);

// The challenge line "ISP"...CR answered through the type's transform, then
// the announcement.
void RunChallenge(Cycle& cycle, const EntryValues& values);

}  // namespace isp
