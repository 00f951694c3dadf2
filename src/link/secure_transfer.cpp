// SPDX-License-Identifier: GPL-2.0-or-later
// Secure messages on the link: the codec builds and takes apart the encrypted
// messages; here they are sent as one frame and awaited with the pump.

#include "link/link.h"
#include "link/secure_message.h"

namespace isp {
namespace {

constexpr uint32_t kSecureReplyMs = 1400;
constexpr uint32_t kSecureDoneAtOrBelow = 199;

}  // namespace

void Link::SecureSend(std::span<const uint8_t> payload) {
  const std::vector<uint8_t> message = BuildSecureMessage(
      payload, values_.transmitKey, [this] { return static_cast<uint8_t>(host_.Random(256)); });
  if (!message.empty()) SendFrame(message, 0);
}

std::vector<uint8_t> Link::SecureReceive() {
  state_.Countdown = kSecureReplyMs;
  SecureReceiver receiver(values_.receiveKey);
  do {
    PumpStep();
    uint8_t b = 0;
    if (ReceiveByte(b)) {
      if (std::optional<std::vector<uint8_t>> payload = receiver.Feed(b)) return *payload;
    }
  } while (!state_.StopRequest && state_.Countdown > kSecureDoneAtOrBelow);
  return {};
}

}  // namespace isp
