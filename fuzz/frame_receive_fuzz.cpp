// SPDX-License-Identifier: GPL-2.0-or-later
// The link's receive path for each serial framing (raw, the XN relay, hex
// lines, the bus) fed with line bytes the fuzzer chooses, in virtual time.
// After the fuzzer's bytes a well-formed reply comes again and again: the
// decoder must find its way back to it, whatever came before. Raw framings
// must hand out exactly the bytes on the line.
//
// Input: byte 0 picks the framing, byte 1 the pacing (chunk size and gap),
// the rest is the line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "common/text_format.h"
#include "devices/line_rates.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scripted_link.h"
#include "link/frame_codec.h"
#include "link/link.h"
#include "packages/package_set.h"
#include "sim/sim_host.h"
#include "support/recording_status.h"

namespace {

using namespace isp;
using Bytes = std::vector<uint8_t>;

enum class Expect { SameBytes, FindsTheReply };

struct FramingCase {
  uint16_t deviceType;
  Expect expect;
};
// One device type of each serial framing.
constexpr FramingCase kCases[] = {
    {27, Expect::SameBytes},       // raw
    {94, Expect::SameBytes},       // through the XN relay
    {24, Expect::FindsTheReply},   // hex lines
    {193, Expect::FindsTheReply},  // the bus
};

// A reply wait as the link's callers make it; longer than any gap on the line.
constexpr uint32_t kReplyWaitMs = 1000;
constexpr uint64_t kUsPerMs = 1000;
// Enough copies of the reply to fill the largest decoder buffer more than once.
constexpr int kReplyCopies = 24;
constexpr std::size_t kLongestLine = 4096;

Bytes HexLineReply(std::span<const uint8_t> payload) {
  std::string digits = HexText(static_cast<uint32_t>(payload.size()), 3);
  for (uint8_t b : payload) digits += Hex2(b);
  const uint8_t check = HexLineCheck(std::span(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()));
  const std::string text = std::string(1, '\0') + "fl" + digits + Hex2(check) + static_cast<char>(kHexLineEnd);
  return Bytes(text.begin(), text.end());
}

Bytes WellFormedReply(const FramingCase& c) {
  static const uint8_t kPayload[] = {0x3F, 0x12, 0x34, 0x56};
  const Framing framing = TraitsFor(c.deviceType).framing;
  if (framing == Framing::HexLine) return HexLineReply(kPayload);
  if (framing == Framing::Bus) return BuildBusFrame(0x0102, kPayload);
  return Bytes(std::begin(kPayload), std::end(kPayload));
}

// Everything the link hands out while `line` arrives and one reply wait after it.
Bytes Receive(const FramingCase& c, std::span<const uint8_t> line, std::size_t chunk, uint64_t gapUs) {
  fuzz::ScriptedLink rig(line, chunk, gapUs, BuiltInSharedValues(), c.deviceType);
  CycleState& state = rig.state;

  // A decoder may take in a long stretch of the line before it hands out a
  // byte: the waits go on until the line has been quiet for a whole wait.
  Bytes got;
  for (;;) {
    state.StopRequest = false;
    state.Countdown = kReplyWaitMs;
    const std::optional<uint8_t> b = rig.link.AwaitByte();
    if (b) {
      got.push_back(*b);
      if (got.size() > line.size()) fuzz::Trap("the link hands out more bytes than came in");
    } else if (rig.clock.NowUs() > rig.lastArrivalUs) {
      break;
    }
  }
  return got;
}

bool EndsWith(const Bytes& all, const Bytes& tail) {
  return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kLongestLine) return 0;
  const FramingCase& c = kCases[data[0] % std::size(kCases)];
  const std::size_t chunk = 1 + (data[1] & 0x1F);
  const uint64_t gapUs = (1 + (data[1] >> 5)) * kUsPerMs;

  const Bytes reply = WellFormedReply(c);
  Bytes line(data + 2, data + size);
  for (int i = 0; i < kReplyCopies; ++i) line.insert(line.end(), reply.begin(), reply.end());

  const Bytes got = Receive(c, line, chunk, gapUs);
  if (c.expect == Expect::SameBytes) {
    fuzz::Require(got == line, "a raw framing changed the bytes on the line",
                  std::to_string(got.size()) + " of " + std::to_string(line.size()) + " bytes handed out");
    return 0;
  }
  const Bytes decoded = Receive(c, reply, chunk, gapUs);
  if (decoded.empty()) fuzz::Trap("the harness's well-formed reply does not decode");
  fuzz::Require(EndsWith(got, decoded), "the decoder never finds its way back to a well-formed reply",
                "type " + std::to_string(c.deviceType) + ": " + std::to_string(got.size()) + " bytes decoded");
  return 0;
}
