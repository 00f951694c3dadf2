// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/image_fingerprint.h"

namespace isp {
namespace {

uint8_t RotateLeft(uint8_t v) { return static_cast<uint8_t>(v << 1 | v >> 7); }

}  // namespace

void ImageFingerprint::Start() {
  H = 0x9B;
  L = 0x45;
}

// One zero byte after Start gives H 0x37 + 9 = 0x40 and L 0xA0 rotated to 0x41.
void ImageFingerprint::Add(uint8_t a) {
  H = static_cast<uint8_t>(RotateLeft(H) + a + 9);
  L = RotateLeft(static_cast<uint8_t>((L + 91) ^ a));
}

uint16_t FingerprintOf(std::span<const uint8_t> bytes) {
  ImageFingerprint fingerprint;
  fingerprint.Start();
  for (uint8_t b : bytes) fingerprint.Add(b);
  return fingerprint.Value();
}

}  // namespace isp
