#pragma once
// The entry procedures shared by several device families: each ends with the
// boot loader's prompt "?" received, with StopRequest set, or (where said)
// with a time-out left running on Countdown.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/shared_values.h"
#include "link/link.h"

namespace isp {

// Cards on an address bus: find the card (or the chosen one), then its prompt.
struct AddressEntryArgs {
  std::string_view command;
  std::string_view reply;
  std::string_view secondCommand;  // may be empty
  uint16_t normalDivisor;
  uint16_t restartDivisor;
  std::string_view secondReply;    // may be empty
};
void AddressEntry(Link& link, Host& host, const AddressEntryArgs& args);

// A fixed key over a list of rates and parities; the word goes high byte first.
struct KeyedAttempt {
  uint16_t divisor;
  uint16_t word;
  char parity;
};
void KeyedEntry(Link& link, Host& host, std::span<const uint8_t> key, uint16_t restartDivisor,
                std::span<const KeyedAttempt> attempts);

// Boot loaders that announce themselves and take a stream key.
struct AnnounceArgs {
  uint16_t a;  // divisor when skipping the announcement
  uint16_t b;  // divisor of the announcement
  bool skip;
  bool untimed;
  uint32_t timeoutMs;  // 0: no limit
  bool keep;           // keep the port as it is
};
void Announce(Link& link, Host& host, const SharedValues& values, const AnnounceArgs& args);
// The second form: one "?" instead of the announcement, a fixed command instead
// of the key exchange.
void Announce2(Link& link, Host& host, const SharedValues& values, const AnnounceArgs& args);

// Factory testers.
void TesterEntry(Link& link, std::span<const uint8_t> key);

}  // namespace isp
