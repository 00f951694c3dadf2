// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/service_permission.h"

#include <algorithm>

#include "common/modular.h"
#include "net/permission_message.h"

namespace isp {
namespace {

constexpr uint32_t kNonceByteRange = 256;

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

ServicePermission::ServicePermission(CycleState& state, const SharedValues& values, Host& host,
                                     StatusSink& status, TcpClient& tcp, std::string endpointFilePath,
                                     ReleaseLinkSteps linkSteps)
    : state_(state),
      values_(values),
      host_(host),
      status_(status),
      tcp_(tcp),
      endpointFilePath_(std::move(endpointFilePath)),
      linkSteps_(std::move(linkSteps)) {}

bool ServicePermission::AskPermission() {
  tcp_.SetEndpoint(values_.serviceAddress, values_.servicePort);
  request_ = ScrambleMessage(values_.scrambleTable, BuildQuery(values_, state_.RunNonce));
  state_.PermissionRequest = AsText(request_);
  const uint32_t start = host_.TickCount();
  bool checkingShown = false;
  for (int attempt = 0; attempt < kPermissionAttempts; ++attempt) {
    QueryAttempt(start, checkingShown);
    if (state_.StopRequest) return false;
    if (ValidReply(values_, state_.RunNonce, reply_)) {
      // The nonce is changed once a reply is accepted, so that the same reply does not answer a
      // later request.
      DrawNonce();
      return true;
    }
  }
  return false;
}

void ServicePermission::QueryAttempt(uint32_t exchangeStart, bool& checkingShown) {
  reply_.clear();
  state_.PermissionReply.clear();
  tcp_.Open();
  bool pending = true;
  const uint32_t attemptStart = host_.TickCount();
  while (true) {
    const uint32_t now = host_.TickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms. exchangeStart spans all attempts, so the line shows at most once per exchange.
    if (!checkingShown && now - exchangeStart >= kCheckingLineAfterMs) {
      status_.Add("Checking LANGUAGE SERVER");
      checkingShown = true;
    }
    if (pending && tcp_.Connected()) {
      tcp_.Send(request_);
      pending = false;
    }
    host_.ProcessEvents();
    if (TakeReply() || state_.StopRequest) break;
    const uint32_t spent = host_.TickCount() - attemptStart;
    if (spent >= kQueryAttemptMs) break;
    // Sleep until the connection stirs, an event comes, or a time that matters.
    uint32_t bound = kQueryAttemptMs - spent;
    if (!checkingShown) {
      const uint32_t sinceStart = host_.TickCount() - exchangeStart;
      // From 900 ms on the subtraction would reach zero or wrap, so the attempt's own bound
      // stands. At 100 ms into the first attempt 2900 ms remain, but the line is due in 800, so
      // the wait is at most 800.
      if (sinceStart < kCheckingLineAfterMs) bound = std::min(bound, kCheckingLineAfterMs - sinceStart);
    }
    host_.WaitForActivity(bound);
  }
  tcp_.Close();
}

bool ServicePermission::AskRelease(std::string_view deviceDescription,
                                   std::string_view packageDescription, bool useEndpointFile) {
  std::optional<Endpoint> endpoint;
  std::string refusal;
  if (useEndpointFile) endpoint = ReadEndpointFile(endpointFilePath_, &refusal);
  if (!refusal.empty()) status_.Add(refusal);
  if (endpoint) {
    tcp_.SetEndpoint(endpoint->host, endpoint->port);
    status_.Add("Connecting to " + endpoint->host + ":" + std::to_string(endpoint->port));
  } else {
    tcp_.SetEndpoint(values_.serviceAddress, values_.servicePort);
  }
  request_ = ScrambleMessage(values_.scrambleTable,
                             BuildReleaseRequest(values_, state_.RunNonce, deviceDescription,
                                                 packageDescription));
  state_.PermissionRequest = AsText(request_);
  for (int attempt = 0; attempt < kPermissionAttempts; ++attempt) {
    ReleaseAttempt();
    if (state_.StopRequest) return false;
    if (linkSteps_.keyExchange) linkSteps_.keyExchange();
    if (ValidReply(values_, state_.RunNonce, reply_)) return true;
  }
  return false;
}

void ServicePermission::ReleaseAttempt() {
  reply_.clear();
  state_.PermissionReply.clear();
  tcp_.Open();
  bool pending = true;
  // Nothing in this loop lowers Countdown itself, so pumpStep must let it run down; from 3200 to
  // 199 is 3001 counts.
  state_.Countdown = kReleaseAttemptCountdown;
  while (true) {
    if (pending && tcp_.Connected()) {
      tcp_.Send(request_);
      pending = false;
    }
    linkSteps_.pumpStep();
    if (TakeReply()) break;
    if (state_.Countdown <= kReleaseTimedOutAtOrBelow || state_.StopRequest) break;
  }
  tcp_.Close();
}

bool ServicePermission::TakeReply() {
  // Fewer than 32 bytes stay waiting for a later call. More are taken together: 40 bytes end the
  // attempt, then fail the exact length ValidReply wants.
  if (tcp_.BytesWaiting() < kReplyLength) return false;
  reply_ = tcp_.ReceiveAll();
  if (reply_.size() > kMaxPermissionMessage) reply_.resize(kMaxPermissionMessage);
  state_.PermissionReply = AsText(reply_);
  return !reply_.empty();
}

void ServicePermission::DrawNonce() {
  for (uint8_t& byte : state_.RunNonce) WrapAdd(byte, static_cast<uint8_t>(host_.Random(kNonceByteRange)));
}

}  // namespace isp
