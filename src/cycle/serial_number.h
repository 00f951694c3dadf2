// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial number of the keypads that keep one: read, and at the factory
// written and read back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cycle/cycle.h"

namespace isp {

// The device's serial record: "#+", 20 hexadecimal digits, CR.
struct SerialRecord {
  uint32_t serial = 0;      // S, 24 bits
  uint32_t complement = 0;  // X, 24 bits
  uint32_t key = 0;         // K
};
std::optional<SerialRecord> ParseSerialRecord(std::string_view reply);

// S, NOT S and the response R, as the 23-character write command.
std::string SerialWriteCommand(uint32_t serial, uint32_t response);

// The number n of a last parameter "SetSN=n" (1..0xFFFFF); none for anything else.
std::optional<uint32_t> SetSerialParameter(std::string_view parameter);

Outcome SerialNumberStep(Cycle& cycle);

}  // namespace isp
