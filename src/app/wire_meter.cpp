// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/wire_meter.h"

namespace isp {

bool WireMeter::Open(const std::string& name, SerialSettings settings) {
  const bool opened = inner_.Open(name, settings);
  if (opened && rateListener_) rateListener_(settings);
  return opened;
}

std::size_t WireMeter::Read(std::span<uint8_t> out) {
  const std::size_t got = inner_.Read(out);
  bytes_ += got;
  return got;
}

bool WireMeter::Write(std::span<const uint8_t> bytes) {
  const bool written = inner_.Write(bytes);
  if (written) bytes_ += bytes.size();
  return written;
}

}  // namespace isp
