// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The permission service over TCP: the query before a serial-number or region
// write and the release request of a language or sibling conflict. Each
// exchange makes up to five attempts of about 3 s on a fresh connection; any
// error only leaves an attempt without a reply, so nothing is granted by
// mistake and nothing waits longer than the attempts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "host/host.h"
#include "host/status_sink.h"
#include "host/tcp_client.h"
#include "net/endpoint_file.h"
#include "net/permission.h"
#include "state/cycle_state.h"

namespace isp {

inline constexpr int kPermissionAttempts = 5;
inline constexpr uint32_t kQueryAttemptMs = 3000;
inline constexpr uint32_t kCheckingLineAfterMs = 900;
inline constexpr uint32_t kReleaseAttemptCountdown = 3200;
inline constexpr uint32_t kReleaseTimedOutAtOrBelow = 199;

// What a release attempt does with the device link: one step of its waits
// (Countdown, Stop, the deadline), and the key exchange after each attempt.
struct ReleaseLinkSteps {
  std::function<void()> pumpStep;
  std::function<void()> keyExchange;
};

class ServicePermission : public PermissionService {
 public:
  ServicePermission(CycleState& state, const SharedValues& values, Host& host, StatusSink& status,
                    TcpClient& tcp, std::string endpointFilePath, ReleaseLinkSteps linkSteps);

  bool AskPermission() override;
  bool AskRelease(std::string_view deviceDescription, std::string_view packageDescription,
                  bool useEndpointFile) override;

 private:
  // One attempt of the query: a reply or nothing after 3 s or Stop.
  void QueryAttempt(uint32_t exchangeStart, bool& checkingShown);
  // One attempt of the release request, timed on Countdown.
  void ReleaseAttempt();
  // Takes the waiting bytes once 32 or more have arrived.
  bool TakeReply();
  void DrawNonce();

  CycleState& state_;
  const SharedValues& values_;
  Host& host_;
  StatusSink& status_;
  TcpClient& tcp_;
  std::string endpointFilePath_;
  ReleaseLinkSteps linkSteps_;
  std::vector<uint8_t> request_;
  std::vector<uint8_t> reply_;
};

}  // namespace isp
