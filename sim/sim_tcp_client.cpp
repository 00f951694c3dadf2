// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_tcp_client.h"

namespace isp::sim {
namespace {

constexpr uint64_t kUsPerMs = 1000;

}  // namespace

SimTcpClient::SimTcpClient(SimClock& clock, PermitService* service, SimTcpOptions options)
    : clock_(clock), service_(service), options_(options) {
  clock_.AddInputSource(this);
}

SimTcpClient::~SimTcpClient() { clock_.RemoveInputSource(this); }

void SimTcpClient::SetEndpoint(const std::string& host, uint16_t port) {
  host_ = host;
  port_ = port;
}

void SimTcpClient::Open() {
  Close();
  ++opens_;
  phase_ = Phase::Connecting;
  const uint64_t generation = generation_;
  clock_.Schedule(clock_.NowUs() + options_.connectMs * kUsPerMs, [this, generation] {
    if (generation != generation_ || phase_ != Phase::Connecting) return;
    phase_ = options_.listening ? Phase::Connected : Phase::Ended;
    news_ = true;
  });
}

bool SimTcpClient::Connected() {
  // Asking counts as having seen the change, so HasInput no longer reports it.
  news_ = false;
  return phase_ == Phase::Connected;
}

void SimTcpClient::Send(std::span<const uint8_t> bytes) {
  if (phase_ != Phase::Connected) return;
  ++sends_;
  if (service_ == nullptr) return;
  const PermitAnswer answer = service_->Answer(bytes);
  const uint64_t generation = generation_;
  // Both ways across plus the service's own delay: with transferMs 1 and delayMs 5 the reply lands
  // 7 ms from now.
  const uint64_t at = clock_.NowUs() + (options_.transferMs * 2 + answer.delayMs) * kUsPerMs;
  if (answer.hangUp) {
    clock_.Schedule(at, [this, generation] {
      if (generation == generation_ && phase_ == Phase::Connected) phase_ = Phase::Ended;
    });
    return;
  }
  if (answer.reply.empty()) return;
  clock_.Schedule(at, [this, generation, reply = answer.reply] {
    if (generation != generation_ || phase_ != Phase::Connected) return;
    arrived_.insert(arrived_.end(), reply.begin(), reply.end());
  });
}

size_t SimTcpClient::BytesWaiting() {
  // Moving the bytes out of arrived_ keeps an incomplete message from counting as new input in
  // later waits; they stay in received_ until taken.
  received_.insert(received_.end(), arrived_.begin(), arrived_.end());
  arrived_.clear();
  return received_.size();
}

std::vector<uint8_t> SimTcpClient::ReceiveAll() {
  BytesWaiting();
  std::vector<uint8_t> out;
  out.swap(received_);
  return out;
}

void SimTcpClient::Close() {
  ++generation_;
  phase_ = Phase::Closed;
  news_ = false;
  arrived_.clear();
  received_.clear();
}

bool SimTcpClient::HasInput() const { return news_ || !arrived_.empty(); }

}  // namespace isp::sim
