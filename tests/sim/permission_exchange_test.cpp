// SPDX-License-Identifier: GPL-2.0-or-later
// Both permission exchanges under virtual time against the simulated service:
// what is granted, what is refused and how long a refusal takes, the status
// lines, the nonce, the endpoint file, and Stop.

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "net/permission_message.h"
#include "net/service_permission.h"
#include "sim/permit_service.h"
#include "sim/sim_tcp_client.h"
#include "support/permit_values.h"
#include "support/sim_link_rig.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

using sim::PermitGrant;
using sim::PermitPolicy;
using sim::ReplyShape;

const Nonce kRunNonce = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};

sim::DeviceOptions AnyDevice() {
  sim::DeviceOptions options;
  options.deviceType = 53;
  return options;
}

struct PermitRig {
  // `service`: nothing for a listener that accepts and never answers.
  explicit PermitRig(std::optional<PermitPolicy> policy, sim::SimTcpOptions tcpOptions = {})
      : link(AnyDevice(), 53, Family::P448) {
    if (policy) service = std::make_unique<sim::PermitService>(values, *policy);
    tcp = std::make_unique<sim::SimTcpClient>(link.clock, service.get(), tcpOptions);
    permission = std::make_unique<ServicePermission>(
        link.state, values, link.host, link.status, *tcp, dir.File("ISS.txt"),
        ReleaseLinkSteps{[this] { link.link->PumpStep(); }, [this] { ++keyExchanges; }});
    link.state.RunNonce = kRunNonce;
    link.state.LastTick = link.host.TickCount();
  }

  uint64_t NowMs() const { return link.clock.NowUs() / 1000; }
  int LinesWith(const std::string& text) const {
    int n = 0;
    for (const auto& line : link.status.lines) n += line.text == text ? 1 : 0;
    return n;
  }
  void PressStopAt(uint64_t ms) {
    link.host.At(ms, [this] {
      link.state.Countdown = 0;
      link.state.StopRequest = true;
      link.state.UserStop = true;
    });
  }
  void WriteEndpointFile(const std::string& text) { std::ofstream(dir.File("ISS.txt"), std::ios::binary) << text; }

  SharedValues values = test::PermitTestValues();
  test::TempDir dir;
  test::SimLinkRig link;
  std::unique_ptr<sim::PermitService> service;
  std::unique_ptr<sim::SimTcpClient> tcp;
  std::unique_ptr<ServicePermission> permission;
  int keyExchanges = 0;
};

TEST(AskPermissionTest, QuickGrantShowsNothingAndDrawsANewNonce) {
  PermitRig rig(PermitPolicy{});
  EXPECT_TRUE(rig.permission->AskPermission());
  EXPECT_LT(rig.NowMs(), 100u);
  EXPECT_TRUE(rig.link.status.lines.empty());
  EXPECT_NE(rig.link.state.RunNonce, kRunNonce);
  EXPECT_EQ(rig.tcp->Opens(), 1);
  EXPECT_FALSE(rig.tcp->IsOpen());  // no connection outlives the exchange
  EXPECT_EQ(rig.tcp->Host(), "127.0.0.1");
  EXPECT_EQ(rig.tcp->Port(), 60789);
  EXPECT_EQ(rig.link.state.PermissionRequest.size(), 224u);
  EXPECT_EQ(rig.link.state.PermissionReply.size(), 32u);
}

TEST(AskPermissionTest, SlowGrantShowsTheCheckingLineOnceAfter900Ms) {
  PermitPolicy slow;
  slow.delayMs = 2500;
  PermitRig rig(slow);
  bool shownInTime = false;
  rig.link.status.onAdd = [&](std::string_view) { shownInTime = rig.NowMs() >= 900 && rig.NowMs() <= 1000; };
  EXPECT_TRUE(rig.permission->AskPermission());
  EXPECT_EQ(rig.LinesWith("Checking LANGUAGE SERVER"), 1);
  EXPECT_EQ(rig.link.status.lines.size(), 1u);
  EXPECT_TRUE(shownInTime);
}

struct RefusalCase {
  const char* name;
  std::optional<PermitPolicy> policy;
  sim::SimTcpOptions tcp;
  bool repliesTaken;  // a reply ends each attempt at once; otherwise each lasts 3 s
};

PermitPolicy Shaped(ReplyShape shape) {
  PermitPolicy policy;
  policy.shape = shape;
  return policy;
}

PermitPolicy Refusing() {
  PermitPolicy policy;
  policy.grant = PermitGrant::None;
  return policy;
}

class AskPermissionRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(AskPermissionRefusalTest, FiveAttemptsNothingGrantedNonceKept) {
  PermitRig rig(GetParam().policy, GetParam().tcp);
  EXPECT_FALSE(rig.permission->AskPermission());
  EXPECT_EQ(rig.tcp->Opens(), 5);
  EXPECT_FALSE(rig.tcp->IsOpen());
  EXPECT_EQ(rig.link.state.RunNonce, kRunNonce);
  if (GetParam().repliesTaken) {
    EXPECT_LT(rig.NowMs(), 100u);
  } else {
    EXPECT_GE(rig.NowMs(), 15000u);
    EXPECT_LE(rig.NowMs(), 15100u);
    EXPECT_EQ(rig.LinesWith("Checking LANGUAGE SERVER"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AskPermissionRefusalTest,
    testing::Values(RefusalCase{"NoServiceListening", PermitPolicy{}, sim::SimTcpOptions{1, 1, false}, false},
                    RefusalCase{"AcceptsAndNeverAnswers", std::nullopt, {}, false},
                    RefusalCase{"RefusesAll", Refusing(), {}, false},
                    RefusalCase{"Silent", Shaped(ReplyShape::Silent), {}, false},
                    RefusalCase{"Reply31Bytes", Shaped(ReplyShape::Truncated), {}, false},
                    RefusalCase{"Reply40Bytes", Shaped(ReplyShape::Padded), {}, true},
                    RefusalCase{"AnotherNonce", Shaped(ReplyShape::WrongNonce), {}, true},
                    RefusalCase{"ReplayedReply", Shaped(ReplyShape::Replay), {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AskPermissionTest, ReplayOfAGrantedReplyIsRefusedNextTime) {
  // A grant draws a new nonce, so the reply that granted cannot grant again.
  PermitRig rig(PermitPolicy{});
  ASSERT_TRUE(rig.permission->AskPermission());
  const std::vector<uint8_t> old(rig.link.state.PermissionReply.begin(), rig.link.state.PermissionReply.end());
  EXPECT_FALSE(ValidReply(rig.values, rig.link.state.RunNonce, old));
  EXPECT_TRUE(rig.permission->AskPermission());  // a fresh reply to the new nonce counts
}

TEST(AskPermissionTest, ServiceReplayingEarlierGrantsNeverGrantsAgain) {
  PermitRig rig(Shaped(ReplyShape::Replay));
  for (int exchange = 0; exchange < 3; ++exchange) {
    EXPECT_FALSE(rig.permission->AskPermission());
    rig.link.state.RunNonce[0] ^= 0x5A;  // a new Program command draws a new nonce
  }
  EXPECT_EQ(rig.service->Requests(), 15);
}

TEST(AskPermissionTest, StopEndsTheExchangeAtOnce) {
  PermitRig rig(std::nullopt);  // a service that never answers
  rig.PressStopAt(4000);
  EXPECT_FALSE(rig.permission->AskPermission());
  EXPECT_GE(rig.NowMs(), 4000u);
  EXPECT_LE(rig.NowMs(), 4001u);
  EXPECT_EQ(rig.tcp->Opens(), 2);
  EXPECT_FALSE(rig.tcp->IsOpen());
}

TEST(AskReleaseTest, GrantRunsAKeyExchangeAndKeepsTheNonce) {
  PermitRig rig(PermitPolicy{});
  EXPECT_TRUE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", false));
  EXPECT_EQ(rig.keyExchanges, 1);
  EXPECT_EQ(rig.link.state.RunNonce, kRunNonce);
  EXPECT_TRUE(rig.link.status.lines.empty());
  EXPECT_EQ(rig.tcp->Host(), "127.0.0.1");
  ASSERT_EQ(rig.service->Requests(), 1);
}

TEST(AskReleaseTest, ServiceReadsBothDescriptions) {
  PermitPolicy listed;
  listed.grant = PermitGrant::Listed;
  listed.listed = {"Panel"};
  PermitRig rig(listed);
  EXPECT_TRUE(rig.permission->AskRelease("Panel v1.23 2026-03-12", "Other v1.24", false));
  EXPECT_FALSE(rig.permission->AskRelease("Other v1.23", "Panel v1.24", false));
  // Queries name no device: a listed-types service refuses them.
  EXPECT_FALSE(rig.permission->AskPermission());
}

TEST(AskReleaseTest, RefusalTakesFiveAttemptsOnTheCountdown) {
  PermitRig rig(Refusing());
  EXPECT_FALSE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", false));
  EXPECT_EQ(rig.keyExchanges, 5);
  EXPECT_EQ(rig.tcp->Opens(), 5);
  // Each attempt ends once Countdown 3200 has fallen to 199 or below: about 3 s.
  EXPECT_GE(rig.NowMs(), 5 * 3000u);
  EXPECT_LE(rig.NowMs(), 5 * 3020u);  // a pump step or two past the threshold
  EXPECT_FALSE(rig.link.state.StopRequest);
}

TEST(AskReleaseTest, EndpointFileNamesTheServiceAndIsShown) {
  PermitRig rig(PermitPolicy{});
  rig.WriteEndpointFile("127.0.0.7:4000\r\n");
  EXPECT_TRUE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", true));
  EXPECT_EQ(rig.tcp->Host(), "127.0.0.7");
  EXPECT_EQ(rig.tcp->Port(), 4000);
  EXPECT_EQ(rig.LinesWith("Connecting to 127.0.0.7:4000"), 1);
}

TEST(AskReleaseTest, EndpointFileOnlyWhenAskedAndOnlyWhenValid) {
  for (const std::string text : {":4000", "127.0.0.7:0", "127.0.0.7:65536", "127.0.0.7", ""}) {
    SCOPED_TRACE(text);
    PermitRig rig(PermitPolicy{});
    rig.WriteEndpointFile(text);
    EXPECT_TRUE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", true));
    EXPECT_EQ(rig.tcp->Host(), "127.0.0.1");
    EXPECT_EQ(rig.tcp->Port(), 60789);
    EXPECT_TRUE(rig.link.status.lines.empty());
  }
  PermitRig rig(PermitPolicy{});
  rig.WriteEndpointFile("127.0.0.7:4000");
  EXPECT_TRUE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", false));
  EXPECT_EQ(rig.tcp->Host(), "127.0.0.1");
}

// Whoever can write the endpoint file can send the release request to a
// service of their own: one that others can write is not followed, and a
// line says why.
TEST(AskReleaseTest, AnEndpointFileOthersCanWriteIsRefused) {
  for (const auto writable : {std::filesystem::perms::others_write, std::filesystem::perms::group_write}) {
    PermitRig rig(PermitPolicy{});
    rig.WriteEndpointFile("127.0.0.7:4000\n");
    std::filesystem::permissions(rig.dir.File("ISS.txt"), writable, std::filesystem::perm_options::add);
    EXPECT_TRUE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", true));
    EXPECT_EQ(rig.tcp->Host(), "127.0.0.1");
    EXPECT_EQ(rig.tcp->Port(), 60789);
    EXPECT_EQ(rig.link.status.Transcript().find("Connecting to"), std::string::npos);
    EXPECT_EQ(rig.LinesWith("ISS.txt is not used: others can write it"), 1) << rig.link.status.Transcript();
  }
}

TEST(AskReleaseTest, StopEndsTheExchangeWithinOneStep) {
  PermitRig rig(std::nullopt);
  rig.PressStopAt(1500);
  EXPECT_FALSE(rig.permission->AskRelease("Panel v1.23", "Panel v1.24", false));
  EXPECT_TRUE(rig.link.state.StopRequest);
  EXPECT_LE(rig.NowMs(), 1500u + 100u);  // the step that saw Stop may still wait its short bound
  EXPECT_EQ(rig.keyExchanges, 0);
  EXPECT_FALSE(rig.tcp->IsOpen());
}

}  // namespace
}  // namespace isp
