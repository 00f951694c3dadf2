// SPDX-License-Identifier: GPL-2.0-or-later
// The secure reply wait of the link (SecureReceive) with line bytes the fuzzer
// chooses, in virtual time. A well-formed reply follows the fuzzer's bytes
// again and again: the receiver must find a reply, the wait must hand out the
// first one the line holds, no payload is longer than a reply may carry, and
// the wait ends within its time.
//
// Input: byte 0 the pacing (chunk size and gap), the rest is the line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "devices/line_rates.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scripted_link.h"
#include "fuzz/secure_reply.h"
#include "link/link.h"
#include "link/secure_message.h"
#include "packages/package_set.h"
#include "sim/sim_host.h"
#include "support/recording_status.h"

namespace {

using namespace isp;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kUsPerMs = 1000;
constexpr uint64_t kReplyWindowUs = 1400 * kUsPerMs;
// The wait notices its end within one pump step of 100 ms.
constexpr uint64_t kLatestEndUs = kReplyWindowUs + 100 * kUsPerMs;
// Lines that have fully arrived by then must be read whole by the wait.
constexpr uint64_t kSurelyReadByUs = 1000 * kUsPerMs;
constexpr int kReplyCopies = 24;
constexpr std::size_t kLongestLine = 2048;
// A device type that speaks secure messages over a raw line.
constexpr uint16_t kSecureDeviceType = 53;

Bytes WellFormedReply(const SharedValues& values) {
  static const uint8_t kPayload[] = {0x01, 0x5A, 0xA5, 0x7E};
  return fuzz::SecureDeviceReply(kPayload, values.receiveKey, 0x11);
}

std::optional<Bytes> FirstReply(const SharedValues& values, std::span<const uint8_t> line) {
  SecureReceiver receiver(values.receiveKey);
  for (uint8_t b : line) {
    if (std::optional<Bytes> payload = receiver.Feed(b)) return payload;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kLongestLine) return 0;
  const SharedValues& values = BuiltInSharedValues();
  const std::size_t chunk = 1 + (data[0] & 0x3F);
  const uint64_t gapUs = (1 + (data[0] >> 6)) * kUsPerMs;

  static const Bytes reply = WellFormedReply(values);
  static const std::optional<Bytes> replyPayload = FirstReply(values, reply);
  if (!replyPayload || replyPayload->empty()) fuzz::Trap("the harness's well-formed reply does not decode");

  Bytes line(data + 1, data + size);
  for (int i = 0; i < kReplyCopies; ++i) line.insert(line.end(), reply.begin(), reply.end());
  const std::optional<Bytes> first = FirstReply(values, line);
  fuzz::Require(first.has_value(), "the receiver never finds its way back to a well-formed reply");
  fuzz::Require(first->size() <= kSecureReceiveMaxPayload, "a reply payload longer than a reply may carry");

  fuzz::ScriptedLink rig(line, chunk, gapUs, values, kSecureDeviceType);
  const uint64_t lastArrivalUs = rig.lastArrivalUs;
  const Bytes got = rig.link.SecureReceive();
  fuzz::Require(rig.clock.NowUs() <= kLatestEndUs, "the secure reply wait outlasts its time",
                std::to_string(rig.clock.NowUs()) + " us");
  fuzz::Require(got.size() <= kSecureReceiveMaxPayload, "a reply payload longer than a reply may carry");
  if (lastArrivalUs <= kSurelyReadByUs) {
    fuzz::Require(got == *first, "the wait hands out another reply than the first on the line",
                  std::to_string(got.size()) + " bytes, expected " + std::to_string(first->size()));
  }
  return 0;
}
