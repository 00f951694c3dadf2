// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The entry procedures shared by several device families: each ends with the
// boot loader's prompt "?" received, with StopRequest set, or (where said)
// with a time-out left running on Countdown.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "devices/entry_recipe.h"
#include "link/link.h"

namespace isp {

// Cards on an address bus: find the card (or the chosen one), then its prompt.
void AddressEntry(Link& link, Host& host, const AddressEntryArgs& args);

// A fixed key over a list of rates and parities; the word goes high byte first.
void KeyedEntry(Link& link, Host& host, std::span<const uint8_t> key, uint16_t restartDivisor,
                std::span<const KeyedAttempt> attempts);

// Boot loaders that announce themselves and take a stream key.
void Announce(Link& link, Host& host, const SharedValues& values, const AnnounceArgs& args);
// The second form: one "?" instead of the announcement, a fixed command instead
// of the key exchange.
void Announce2(Link& link, Host& host, const SharedValues& values, const AnnounceArgs& args);

// An entry key followed by the entry word, low byte first.
std::vector<uint8_t> KeyAndWord(std::span<const uint8_t> key, uint16_t word);

// Factory testers.
void TesterEntry(Link& link, std::span<const uint8_t> key);

}  // namespace isp
