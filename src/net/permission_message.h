// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The messages of the permission exchange: the query and the release request
// the tool sends, the reply it accepts, and the check and scramble both sides
// share. Pure functions; the shared values hold the phrases, the check seed and
// the scramble table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"

namespace isp {

using Nonce = std::array<uint8_t, 12>;

inline constexpr size_t kQueryLength = 224;
inline constexpr size_t kReplyLength = 32;
inline constexpr size_t kMaxPermissionMessage = 255;      // requests and kept replies
inline constexpr size_t kCheckedRequestBytes = 216;   // the request's check covers these
inline constexpr size_t kReplyCheckedBytes = 24;      // the reply's check covers these
inline constexpr size_t kDeviceDescriptionEnd = 124;  // spaces up to here after the device's
inline constexpr size_t kPackageDescriptionEnd = 220; // and up to here after the package's
inline constexpr size_t kMaxDescribedVersion = 96;    // characters of a version text described

// check = seed; for each byte: check = rol32(check + byte).
uint32_t MessageCheck(uint32_t seed, std::span<const uint8_t> bytes);

// The scramble of a whole message and its reverse (the reverse undoes the
// scramble of a message of the same length).
std::vector<uint8_t> ScrambleMessage(const std::array<uint8_t, 7>& table, std::span<const uint8_t> plain);
std::vector<uint8_t> DescrambleMessage(const std::array<uint8_t, 7>& table,
                                       std::span<const uint8_t> scrambled);

// The query before a serial-number or region write, not yet scrambled.
std::vector<uint8_t> BuildQuery(const SharedValues& values, const Nonce& nonce);

// The release request with the two descriptions, not yet scrambled.
std::vector<uint8_t> BuildReleaseRequest(const SharedValues& values, const Nonce& nonce,
                                         std::string_view deviceDescription,
                                         std::string_view packageDescription);

// A hardware type's name, " v", and at most 96 characters of a version text.
std::string ReleaseDescription(std::string_view hardwareName, std::string_view versionText);

// A reply as received (scrambled): exactly 32 bytes that echo the nonce and
// carry the answer phrase and a matching check.
bool ValidReply(const SharedValues& values, const Nonce& nonce, std::span<const uint8_t> received);

}  // namespace isp
