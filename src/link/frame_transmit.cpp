// SPDX-License-Identifier: GPL-2.0-or-later
// Frame transmit: every message to a device over the COM port goes out in the
// framing its device family expects.

#include "link/frame_codec.h"
#include "link/link.h"

namespace isp {

uint16_t Link::EffectiveType(uint16_t code) const {
  const bool directConverter = code == kBusConverterType &&
                               packages_.HasFlag(kBusConverterType) &&
                               !packages_.AnyBusModuleFlagExceptConverter() &&
                               !options_.useRs485;
  return directConverter ? kDirectBusConverterType : code;
}

void Link::SendFrame(std::span<const uint8_t> message, uint16_t pause) {
  switch (Row().framing) {
    case Framing::Bus:
      // The reply counter then counts the bytes that answer this frame.
      decoder_.ResetBus();
      SendRaw(BuildBusFrame(state_.BusAddress, message), pause);
      return;
    case Framing::HexLine:
      RSwrite(BuildHexLineFrame(message));
      return;
    case Framing::XnRelay:
      if (options_.directConnection) break;
      RSwrite(BuildXnFrame(XnFlag(state_.DeviceType), message));
      return;
    default:
      break;
  }
  SendRaw(message, pause);
}

void Link::SendRaw(std::span<const uint8_t> message, uint16_t pause) {
  if (pause == 0) {
    RSwrite(message);
    return;
  }
  // Some devices need time before the last byte of a request.
  const std::size_t leading = message.empty() ? 0 : message.size() - 1;
  RSwrite(message.first(leading));
  RSclear(pause);
  RSwrite(message.subspan(leading));
}

}  // namespace isp
