// SPDX-License-Identifier: GPL-2.0-or-later
// What the permission exchange reads from outside: the service's reply, the
// endpoint file's line, and (on the service's side) a request. Made-up service
// values, so the corpus shows none an installation uses.
// Input: byte 0 picks the reader (mod 3: reply, endpoint line, request); the
// rest is what it reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/endpoint_file.h"
#include "net/permission_message.h"
#include "sim/permit_service.h"
#include "support/permit_values.h"

namespace {

using namespace isp;

const SharedValues& Values() {
  static const SharedValues values = test::PermitTestValues();
  return values;
}

// The service fills the first four bytes as it likes; the nonce, the phrase
// and the check follow.
constexpr std::size_t kUnexaminedReplyBytes = 4;
constexpr std::size_t kReplyCheckedEnd = 28;
constexpr Nonce kNonce = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};

// A reply grants only when it is 32 bytes whose descrambled bytes 5..28 are
// the nonce and the answer phrase, and whose last four carry the check of
// bytes 1..24; its first four bytes are nobody's business. The service's own
// reply always grants.
void CheckReply(std::span<const uint8_t> reply) {
  const std::vector<uint8_t> genuine = sim::GrantReply(Values(), kNonce);
  const bool valid = ValidReply(Values(), kNonce, reply);
  if (valid) {
    fuzz::Require(reply.size() == kReplyLength, "a reply of another length grants");
    const std::vector<uint8_t> got = DescrambleMessage(Values().scrambleTable, reply);
    const std::vector<uint8_t> want = DescrambleMessage(Values().scrambleTable, genuine);
    fuzz::Require(std::equal(got.begin() + kUnexaminedReplyBytes, got.begin() + kReplyCheckedEnd,
                             want.begin() + kUnexaminedReplyBytes),
                  "a reply with another nonce or phrase grants");
    uint32_t carried = 0;
    for (std::size_t i = kReplyLength; i > kReplyCheckedEnd; --i) carried = carried << 8 | got[i - 1];
    fuzz::Require(MessageCheck(Values().messageCheckSeed, std::span(got).first(kReplyCheckedBytes)) == carried,
                  "a reply whose check does not match grants");
  }
  if (std::equal(reply.begin(), reply.end(), genuine.begin(), genuine.end())) {
    fuzz::Require(valid, "the service's own reply is refused");
  }
}

// An endpoint names a host without the colon and a port 1..65535 written in
// the line's first 255 characters.
void CheckEndpointLine(std::string_view line) {
  const std::optional<Endpoint> endpoint = ParseEndpointLine(line);
  if (!endpoint) return;
  fuzz::Require(!endpoint->host.empty() && endpoint->port != 0, "an empty host or port 0 is taken");
  fuzz::Require(endpoint->host.find_first_of(":\r\n") == std::string::npos, "the host holds a colon or line end",
                endpoint->host);
  const std::string written = endpoint->host + ":" + std::to_string(endpoint->port);
  fuzz::Require(written.size() <= kMaxEndpointLine, "the endpoint came from past character 255", written);
  fuzz::Require(line.rfind(endpoint->host + ":", 0) == 0, "the host is not the line's start", written);
}

// A request the service reads as a query is exactly the query the tool sends.
void CheckRequest(std::span<const uint8_t> request) {
  const std::optional<sim::PermitRequest> read = sim::ReadPermitRequest(Values(), request);
  if (!read) return;
  if (read->kind == sim::PermitKind::Query) {
    const std::vector<uint8_t> sent = ScrambleMessage(Values().scrambleTable, BuildQuery(Values(), read->nonce));
    fuzz::Require(std::equal(request.begin(), request.end(), sent.begin(), sent.end()),
                  "the service takes a query the tool would not send");
  }
  sim::PermitService service(Values(), sim::PermitPolicy{});
  const sim::PermitAnswer answer = service.Answer(request);
  fuzz::Require(answer.granted && ValidReply(Values(), read->nonce, answer.reply),
                "a granting service's reply is refused");
  const std::string line = sim::PermitService::Describe(answer);
  for (char c : line) fuzz::Require(c >= 0x20 && c < 0x7F, "the log line holds a control character", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      CheckReply(rest);
      break;
    case 1:
      CheckEndpointLine(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
      break;
    default:
      CheckRequest(rest);
      break;
  }
  return 0;
}
