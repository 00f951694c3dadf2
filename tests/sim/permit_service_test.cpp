// SPDX-License-Identifier: GPL-2.0-or-later
// The service's side of the permission exchange against the tool's messages:
// what it reads, what it refuses, and the line it logs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/permission_message.h"
#include "sim/permit_service.h"
#include "support/permit_values.h"

namespace isp {
namespace {

const SharedValues kValues = test::PermitTestValues();
const Nonce kQueryNonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

std::vector<uint8_t> Scrambled(const std::vector<uint8_t>& plain) {
  return ScrambleMessage(kValues.scrambleTable, plain);
}

TEST(PermitServiceTest, ReadsTheToolsQueryAndRelease) {
  const auto query = sim::ReadPermitRequest(kValues, Scrambled(BuildQuery(kValues, kQueryNonce)));
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->kind, sim::PermitKind::Query);
  EXPECT_EQ(query->nonce, kQueryNonce);

  const auto release = sim::ReadPermitRequest(
      kValues, Scrambled(BuildReleaseRequest(kValues, kQueryNonce, "Panel v1.23", "Pack v2.00 2026-10-01")));
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->kind, sim::PermitKind::Release);
  EXPECT_EQ(release->device, "Panel v1.23");
  EXPECT_EQ(release->package, "Pack v2.00 2026-10-01");
}

TEST(PermitServiceTest, RefusesWhatTheToolWouldNotSend) {
  struct Case {
    const char* name;
    size_t at;  // 0-based byte of the plain query changed before scrambling
  };
  for (const Case c : {Case{"phrase", 20}, Case{"identification", 40},
                       Case{"padding under the check", 100}, Case{"padding after the checked bytes", 217},
                       Case{"check", 222}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> changed = BuildQuery(kValues, kQueryNonce);
    changed[c.at] ^= 0x01;
    EXPECT_FALSE(sim::ReadPermitRequest(kValues, Scrambled(changed)).has_value());
  }
  const std::vector<uint8_t> query = Scrambled(BuildQuery(kValues, kQueryNonce));
  EXPECT_FALSE(sim::ReadPermitRequest(kValues, std::vector<uint8_t>(query.begin(), query.end() - 1)).has_value());
}

TEST(PermitServiceTest, GrantReplyIsOneTheToolAccepts) {
  EXPECT_TRUE(ValidReply(kValues, kQueryNonce, sim::GrantReply(kValues, kQueryNonce)));
  Nonce other = kQueryNonce;
  other[5] ^= 0x80;
  EXPECT_FALSE(ValidReply(kValues, other, sim::GrantReply(kValues, kQueryNonce)));
}

TEST(PermitServiceTest, LogLineShowsNoControlCharacters) {
  sim::PermitService service(kValues, sim::PermitPolicy{});
  const sim::PermitAnswer answer =
      service.Answer(Scrambled(BuildReleaseRequest(kValues, kQueryNonce, "Pa\x1b[2Jnel\n v1", "p")));
  EXPECT_EQ(sim::PermitService::Describe(answer), "release \"Pa\\x1B[2Jnel\\x0A v1\" granted");
}

}  // namespace
}  // namespace isp
