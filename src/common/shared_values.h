// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Values the tool shares with the devices, the packaging step and the
// permission service. They come from config/shared-values.json: compiled in at
// build time, or replaced whole by a file of the same form at run time.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/fingerprint_row.h"

namespace isp {

using ByteString = std::vector<uint8_t>;

constexpr bool operator==(const FingerprintRow& a, const FingerprintRow& b) {
  return a.fingerprint == b.fingerprint && a.versionWord == b.versionWord;
}

// 32-bit rolling transform ("xor-add-rotate"): `rounds` times
// v = v XOR xorValue; v = v + addValue; v = v rotated left by `rotate` bits.
struct WordTransform {
  uint32_t xorValue = 0;
  uint32_t addValue = 0;
  uint8_t rotate = 0;  // 1..31
  uint8_t rounds = 0;  // 1..64
  bool operator==(const WordTransform&) const = default;
};

// Check byte over a range of the bytes before it ("rotate-add"):
// c = seed; for bytes first..last: c = rol8(c) + byte + addend.
struct CheckByteRule {
  uint8_t seed = 0;
  uint8_t addend = 0;
  uint8_t first = 0;  // 0-based, inclusive
  uint8_t last = 0;   // 0-based, inclusive
  bool operator==(const CheckByteRule&) const = default;
};

// Response to an 8-character challenge ("swap-add-complement"), nine rounds.
struct ChallengeTransform {
  uint8_t seed = 0;
  uint8_t add = 0;
  bool operator==(const ChallengeTransform&) const = default;
};

// What one device type needs to be brought into ISP mode. Only the items of
// the type's route are present; the others stay empty.
struct EntryValues {
  ByteString key;               // entry key (key A of types 19, 56, 104)
  ByteString keyB;              // type 19's second key
  ByteString entryMessage;      // entry message (the 7-byte one of 135, 140)
  ByteString fastEntryMessage;  // 135, 140: the 16-byte message sent at 115200
  ByteString relayMessage;      // 94, 95, 129: XN frame to the relay
  ByteString entrySequence;     // sent after the 0xFF burst of the common route
  ByteString ispRequest;        // 105, 262: HID request to restart into ISP mode
  ByteString wakeRequest;       // 7
  ByteString expectedAnswer;    // 7: the answer to the wake request
  ByteString entryPrefix;       // 7: 6 bytes before the entry word
  std::optional<CheckByteRule> checkByteRule;            // 7
  std::optional<ChallengeTransform> challengeTransform;  // 53-55, 95, 129
  bool operator==(const EntryValues&) const = default;
};

struct SharedValues {
  // Package container and packaging step.
  uint32_t containerKeySeed = 0;    // descrambler key register K at each container start
  uint32_t containerCheckSeed = 0;  // descrambler check register C at each container start
  uint32_t pageValueSeed = 0;  // page-table entry: RollingPageSum(pageValueSeed XOR page address)

  // Boot-loader link.
  uint32_t scramblerC1 = 0;  // mixed into the stream key after every scrambled byte
  uint32_t scramblerC2 = 0;  // added to the stream key by every key exchange
  uint32_t openingKey = 0;   // stream key under which the announcement key exchange starts
  std::array<uint8_t, 16> announce2Message{};  // fixed command replacing that exchange
  uint8_t streamKeyCheckF256 = 0;  // sum of the 8 stream-key bytes, F256 packages
  uint8_t streamKeyCheckF512 = 0;  // the same for F512 packages
  std::array<uint8_t, 16> transmitKey{};  // AES-128 key of secure messages to the device
  std::array<uint8_t, 16> receiveKey{};   // AES-128 key of secure messages from the device
  WordTransform serialWriteTransform;      // serial write: response R from device key K
  WordTransform optionRegsCheckTransform;  // advances OptionRegsCheck before a region write
  std::map<uint16_t, EntryValues> entry;   // by effective device type

  // USB HID link.
  uint16_t hidVendorId = 0;

  // Permission service.
  std::string serviceAddress;        // default IPv4 address (dotted quad)
  uint16_t servicePort = 0;          // default TCP port
  std::string queryPhrase;           // 16 characters
  std::string identificationPhrase;  // 17 characters
  std::string releasePhrase;         // 16 characters
  std::string answerPhrase;          // 12 characters
  uint32_t messageCheckSeed = 0;
  std::array<uint8_t, 7> scrambleTable{};

  // Service marker file: its whole content, exactly 9 bytes.
  std::string serviceMarkerText;

  // Image fingerprint to version word, sorted by fingerprint.
  std::vector<FingerprintRow> fingerprints;

  bool operator==(const SharedValues&) const = default;
};

struct SharedValuesResult {
  std::optional<SharedValues> values;
  std::string error;  // set when values is empty
};

// The table compiled from config/shared-values.json.
const SharedValues& BuiltInSharedValues();

// The built-in table when replacementPath is null or empty; otherwise the file
// it names, taken whole or refused whole.
SharedValuesResult ResolveSharedValues(const char* replacementPath);

// The row for a fingerprint, or nullptr when the table has none.
const FingerprintRow* FindFingerprint(const SharedValues& values, uint16_t fingerprint);

// The entry values of a device type, or nullptr when it has none.
const EntryValues* FindEntryValues(const SharedValues& values, uint16_t deviceType);

uint32_t ApplyWordTransform(const WordTransform& transform, uint32_t value);

// Check byte over bytes[first..last]; positions past the end count as absent.
uint8_t ComputeCheckByte(const CheckByteRule& rule, std::span<const uint8_t> bytes);

std::array<uint8_t, 8> ApplyChallengeTransform(const ChallengeTransform& transform,
                                               std::array<uint8_t, 8> challenge);

}  // namespace isp
