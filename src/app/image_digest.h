// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The SHA-256 a history record keeps of the program image, so an audit can
// tell which exact bytes went into a device. OpenSSL's, which uses the
// processor's SHA instructions: the largest image (2 MiB) takes about a
// millisecond, well inside what the history may add to a cycle.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace isp {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data);

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> data);

}  // namespace isp
