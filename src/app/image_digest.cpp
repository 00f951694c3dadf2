// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/image_digest.h"

#include <openssl/sha.h>

namespace isp {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data) {
  std::array<uint8_t, 32> digest{};
  ::SHA256(data.data(), data.size(), digest.data());
  return digest;
}

std::string Sha256Hex(std::span<const uint8_t> data) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : Sha256(data)) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace isp
