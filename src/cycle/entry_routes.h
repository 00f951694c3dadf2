#pragma once
// The ISP entry route of every device type, as data: which procedure brings
// the type's boot loader up, and with which arguments.

#include <cstdint>
#include <optional>
#include <span>

#include "common/type_ranges.h"
#include "procedures/family_entry.h"

namespace isp {

enum class RouteKind : uint8_t {
  None,         // no entry action
  KeyWord,      // open, wake, key + EntryWord low byte first, await "?"
  SpeedHunt,    // key + word at falling rates until "?" comes at 28800
  EnterIspWord, // the entry handshake, entry word mode
  EnterIspSpeed,// the entry handshake, speed byte mode
  Address,      // cards on an address bus
  Keyed,        // a key over rates and parities
  Tester,       // factory testers
  EntryMessage, // 135, 140: the 7-byte or 16-byte message, six attempts
  Common,       // relay, burst, key and announcement; the challenge route
  Open115200,   // 116, 117: the port at 115200, 116 also sends its entry message
};

// Open, drain and await "?" with these values; restart mode and normal mode.
struct KeyWordArgs {
  uint16_t restartDivisor;
  uint16_t restartDrainMs;
  uint16_t entryWord;
  uint16_t normalDivisor;
  uint16_t reopenDivisor;  // 0: the answer comes at the key's rate
};

struct EntryRoute {
  TypeRange types;
  RouteKind kind;
  KeyWordArgs keyWord{};
  AddressEntryArgs address{};
  uint16_t keyedRestartDivisor = 0;
  std::span<const KeyedAttempt> keyedAttempts{};
};

// The route of an effective device type; RouteKind::None for a type without one.
const EntryRoute& RouteFor(uint16_t effectiveType);

}  // namespace isp
