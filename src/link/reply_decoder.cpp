// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's decoders: hex-line and bus replies checked and unwrapped
// into the receive ring.

#include "link/reply_decoder.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "link/frame_codec.h"

namespace isp {
namespace {

// Hex-line reply: 00 "fl" ddd payload-digits check-digits "X".
constexpr std::size_t kHexLineMinimum = 9;
constexpr std::size_t kHexLineLengthAt = 3;  // 0-based index of the three length digits
constexpr std::size_t kHexLineLengthDigits = 3;
constexpr std::size_t kHexLinePayloadAt = 6;
constexpr std::size_t kMaxDeliveredPayload = 255;

// Bus reply: FF FF, address, LEN, FF, LEN - 1 message bytes, check.
constexpr std::size_t kBusMinimum = 7;
constexpr std::size_t kBusLenAt = 4;
constexpr std::size_t kBusMarkAt = 5;
constexpr std::size_t kBusDeliveredAt = 7;  // the message without its first byte
constexpr uint8_t kBusShortestDelivering = 3;

// Whether the bus buffer's first byte cannot start a reply: it does not begin
// with FF FF, it begins with FF FF FF, or its length byte asks for more than
// the buffer holds (a cut-off reply followed by the next one would otherwise
// keep the buffer waiting, deaf to every reply until the next send).
bool MustDropFirst(std::span<const uint8_t> buffer) {
  if (buffer.size() < 2) return false;
  const bool lead = buffer[0] == kBusLead && buffer[1] == kBusLead;
  if (!lead || (buffer.size() >= 3 && buffer[2] == kBusLead)) return true;
  return buffer.size() > kBusLenAt && std::size_t{buffer[kBusLenAt]} + kBusMinimum > kBusBufferSize;
}

}  // namespace

void ReplyDecoder::Feed(Framing framing, uint8_t x) {
  if (framing == Framing::HexLine) {
    DecodeHexLine(x);
  } else if (framing == Framing::Bus) {
    DecodeBus(x);
  } else {
    Push(x);
  }
}

bool ReplyDecoder::Take(uint8_t& b) {
  if (ringRead_ == ringWrite_) return false;
  b = ring_[ringRead_];
  ringRead_ = static_cast<uint16_t>((ringRead_ + 1) % kReceiveRingSize);
  return true;
}

void ReplyDecoder::Push(uint8_t b) {
  // No overflow check: a whole reply is at most 255 bytes and callers take
  // bytes as fast as the decoders push them.
  ring_[ringWrite_] = b;
  ringWrite_ = static_cast<uint16_t>((ringWrite_ + 1) % kReceiveRingSize);
}

void ReplyDecoder::DecodeHexLine(uint8_t x) {
  if (x == 0x00) hexLineCount_ = 0;  // a zero byte always starts a new line
  if (hexLineCount_ < hexLine_.size()) hexLine_[hexLineCount_++] = x;

  const std::size_t count = hexLineCount_;
  const std::span<const uint8_t> line(hexLine_.data(), count);
  if (count < kHexLineMinimum || line[0] != 0x00 || line[1] != 'f' || line[2] != 'l' ||
      line[count - 1] != kHexLineEnd) {
    return;
  }
  const std::optional<uint16_t> length =
      ParseHexDigits(line.subspan(kHexLineLengthAt, kHexLineLengthDigits));
  if (!length || 2u * *length + kHexLineMinimum != count) return;

  const std::size_t payloadLength = *length;
  std::vector<uint8_t> payload;
  payload.reserve(payloadLength);
  for (std::size_t i = 0; i < payloadLength; ++i) {
    const std::optional<uint16_t> byte = ParseHexDigits(line.subspan(kHexLinePayloadAt + 2 * i, 2));
    if (!byte) return;
    payload.push_back(static_cast<uint8_t>(*byte));
  }
  const std::size_t checkAt = kHexLinePayloadAt + 2 * payloadLength;
  const uint8_t check = HexLineCheck(line.subspan(kHexLineLengthAt, checkAt - kHexLineLengthAt));
  const std::optional<uint16_t> sent = ParseHexDigits(line.subspan(checkAt, 2));
  if (!sent || *sent != check) return;

  const std::size_t delivered = std::min(payload.size(), kMaxDeliveredPayload);
  for (std::size_t i = 0; i < delivered; ++i) Push(payload[i]);
}

void ReplyDecoder::DecodeBus(uint8_t x) {
  if (replyByteCount_ < 255) ++replyByteCount_;
  if (busCount_ < busBuffer_.size()) busBuffer_[busCount_++] = x;

  // Resynchronise: a reply starts at the last FF FF before a byte that is not FF.
  std::size_t drop = 0;
  while (MustDropFirst(std::span<const uint8_t>(busBuffer_.data() + drop, busCount_ - drop))) {
    ++drop;
  }
  if (drop > 0) {
    std::copy(busBuffer_.begin() + drop, busBuffer_.begin() + busCount_, busBuffer_.begin());
    busCount_ = static_cast<uint16_t>(busCount_ - drop);
  }

  if (busCount_ < kBusMinimum) return;
  const uint8_t len = busBuffer_[kBusLenAt];
  if (std::size_t{len} + kBusMinimum != busCount_) return;

  const std::span<const uint8_t> reply(busBuffer_.data(), busCount_);
  const uint16_t check = BusCheck(reply.subspan(2, std::size_t{len} + 3));
  const uint16_t sent = static_cast<uint16_t>(reply[busCount_ - 2] << 8 | reply[busCount_ - 1]);
  if (check == sent && len >= kBusShortestDelivering && reply[kBusMarkAt] == kBusLead) {
    for (std::size_t i = kBusDeliveredAt; i <= kBusLenAt + std::size_t{len}; ++i) {
      Push(reply[i]);
    }
  }
  busCount_ = 0;
}

void ReplyDecoder::ResetBus() {
  busCount_ = 0;
  replyByteCount_ = 0;
}

void ReplyDecoder::Reset() {
  hexLineCount_ = 0;
  ResetBus();
  ringRead_ = ringWrite_ = 0;
}

}  // namespace isp
