// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The TCP client seam under virtual time, with the permission service at the
// far end (or no service at all). Like a socket in the host's poll, it counts
// as input for the host's waits only when something new happened: the
// connection came up or failed, or bytes arrived that were not yet looked at.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/tcp_client.h"
#include "sim/permit_service.h"
#include "sim/sim_clock.h"

namespace isp::sim {

struct SimTcpOptions {
  uint32_t connectMs = 1;       // until the connection stands, or is refused
  uint32_t transferMs = 1;      // a message's way across
  bool listening = true;        // false: every connection is refused
};

class SimTcpClient : public TcpClient, public SimInputSource {
 public:
  // `service` may be null: a listener that accepts and never answers.
  SimTcpClient(SimClock& clock, PermitService* service, SimTcpOptions options = {});
  ~SimTcpClient() override;
  SimTcpClient(const SimTcpClient&) = delete;
  SimTcpClient& operator=(const SimTcpClient&) = delete;

  void SetEndpoint(const std::string& host, uint16_t port) override;
  void Open() override;
  bool Connected() override;
  void Send(std::span<const uint8_t> bytes) override;
  size_t BytesWaiting() override;
  std::vector<uint8_t> ReceiveAll() override;
  void Close() override;

  bool HasInput() const override;

  // What the tool did, for the tests.
  int Opens() const { return opens_; }
  int Sends() const { return sends_; }
  bool IsOpen() const { return phase_ != Phase::Closed; }
  const std::string& Host() const { return host_; }
  uint16_t Port() const { return port_; }

 private:
  enum class Phase { Closed, Connecting, Connected, Ended };

  SimClock& clock_;
  PermitService* service_;
  SimTcpOptions options_;
  std::string host_;
  uint16_t port_ = 0;
  Phase phase_ = Phase::Closed;
  uint64_t generation_ = 0;  // events of an earlier connection are void
  bool news_ = false;        // the connection came up or failed, not yet seen
  std::vector<uint8_t> arrived_;   // on the line, not yet looked at
  std::vector<uint8_t> received_;  // looked at, waiting to be taken
  int opens_ = 0;
  int sends_ = 0;
};

}  // namespace isp::sim
