// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// SHA-256 (FIPS 180-4): the fingerprint a history record keeps of the program
// image, so an audit can tell which exact bytes went into a device.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace isp {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data);

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> data);

}  // namespace isp
