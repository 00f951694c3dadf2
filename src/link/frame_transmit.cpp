// Frame transmit: every message to a device over the COM port goes out in the
// framing its device family expects.

#include "link/frame_codec.h"
#include "link/link.h"

namespace isp {
namespace {

bool IsHexLineType(uint16_t type) { return type == 24 || type == 86; }

bool IsXnType(uint16_t type) { return type == 94 || type == 95 || type == 129; }

}  // namespace

uint16_t Link::EffectiveType(uint16_t code) const {
  const bool directConverter = code == kBusConverterType &&
                               packages_.HasFlag(kBusConverterType) &&
                               !packages_.AnyBusModuleFlagExceptConverter() &&
                               !options_.useRs485;
  return directConverter ? kDirectBusConverterType : code;
}

void Link::SendFrame(std::span<const uint8_t> message, uint16_t pause) {
  const uint16_t type = state_.DeviceType;
  if (IsBusFramedType(EffectiveType(type))) {
    // The reply counter then counts the bytes that answer this frame.
    ResetBusReceive();
    SendRaw(BuildBusFrame(state_.BusAddress, message), pause);
  } else if (IsHexLineType(type)) {
    RSwrite(BuildHexLineFrame(message));
  } else if (IsXnType(type) && !options_.directConnection) {
    RSwrite(BuildXnFrame(XnFlag(type), message));
  } else {
    SendRaw(message, pause);
  }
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
