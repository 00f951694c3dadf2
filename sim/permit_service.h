// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The permission service as the station runs it: reads a scrambled query or
// release request, decides by a small policy, and answers with the 32-byte
// reply, or with a faulty one for tests. Written from what the service hears
// and says, on the shared values only; isp-permitd and the in-process
// simulated connection both use it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/shared_values.h"

namespace isp::sim {

enum class PermitKind { Query, Release };

struct PermitRequest {
  PermitKind kind = PermitKind::Query;
  std::array<uint8_t, 12> nonce{};
  std::string device;   // releases: the device's description, spaces cut off
  std::string package;  // releases: the package's description
};

// A whole request as it came over the line; nothing unless its length, phrases
// and check hold.
std::optional<PermitRequest> ReadPermitRequest(const SharedValues& values, std::span<const uint8_t> received);

// The reply granting the request with this nonce, scrambled, 32 bytes.
std::vector<uint8_t> GrantReply(const SharedValues& values, const std::array<uint8_t, 12>& nonce);

enum class PermitGrant { All, None, Listed };

// How a granting reply goes out: faithful, or one of the faults the tool must
// refuse or outlast.
enum class ReplyShape {
  Normal,
  Truncated,   // its first 31 bytes
  Padded,      // 8 more bytes: 40
  WrongNonce,  // a correct reply to another nonce
  Replay,      // the reply granted to an earlier nonce
  Silent,      // nothing at all, the connection kept open
};

struct PermitPolicy {
  PermitGrant grant = PermitGrant::All;
  // PermitGrant::Listed: the hardware names whose releases are granted
  // (the device's description up to " v"); queries name no device and are refused.
  std::vector<std::string> listed;
  ReplyShape shape = ReplyShape::Normal;
  uint32_t delayMs = 0;
};

struct PermitAnswer {
  std::optional<PermitRequest> request;  // nothing: not a request of ours
  bool granted = false;
  std::vector<uint8_t> reply;  // empty: no reply (refused, or silent)
  bool hangUp = false;         // close the connection instead of answering
  uint32_t delayMs = 0;
};

class PermitService {
 public:
  PermitService(const SharedValues& values, PermitPolicy policy);

  PermitAnswer Answer(std::span<const uint8_t> received);

  // One line for the station's log: kind, the device for releases, the decision.
  static std::string Describe(const PermitAnswer& answer);

  const PermitPolicy& Policy() const { return policy_; }
  int Requests() const { return requests_; }

 private:
  bool Grants(const PermitRequest& request) const;

  const SharedValues& values_;
  PermitPolicy policy_;
  struct GrantedReply {
    std::array<uint8_t, 12> nonce;
    std::vector<uint8_t> reply;
  };
  std::optional<GrantedReply> latest_;   // for the nonce asked last
  std::optional<GrantedReply> earlier_;  // for a nonce asked before it
  int requests_ = 0;
};

}  // namespace isp::sim
