// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the bus search makes of the expanders' answers: the identify answer's
// checks, the version comparison with the packages, the lines of the
// expander check list and the size of its dialog. Pure functions: the bus
// search feeds them, tests and the fuzz target call them directly.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/operator.h"
#include "state/cycle_state.h"

namespace isp {

// An expander's answer to "Y": "V1.23" and its device type, two data bytes
// and their complements.
inline constexpr std::size_t kIdentifyAnswerSize = 11;
using IdentifyAnswer = std::array<uint8_t, kIdentifyAnswerSize>;

// Bus expander device types: the ones the list offers for update.
inline constexpr uint16_t kFirstExpanderType = 193;
inline constexpr uint16_t kLastExpanderType = 207;

inline constexpr std::string_view kConflictText =
    "ADDRESS CONFLICT (MORE THAN ONE EXPANDER ON THIS ADDRESS)";
inline constexpr std::string_view kUnknownTypeText = "UNKNOWN TYPE ";

// The answer with its data bytes cleared (0, 0, 0xFF, 0xFF) so that two
// answers of one expander compare equal; nothing when it is not exactly 11
// bytes with "V", "." and both complement pairs in place.
std::optional<IdentifyAnswer> NormalizedIdentifyAnswer(std::span<const uint8_t> answer);
// The device type an identify answer states (high byte first).
uint16_t IdentifyAnswerType(const IdentifyAnswer& answer);

// The answers of one address to up to nine "Y": it is identified once three
// valid answers in a row agree; an invalid answer or a different one starts
// the count again.
class IdentifyTally {
 public:
  static constexpr int kAttempts = 9;
  static constexpr int kAgreeing = 3;
  // Takes one answer; true once three agreed (no more are needed then).
  bool Add(std::span<const uint8_t> answer);
  bool Agreed() const { return same_ >= kAgreeing; }
  // The agreed answer, or nothing (several expanders on the address).
  std::optional<IdentifyAnswer> Result() const;

 private:
  std::optional<IdentifyAnswer> previous_;
  int same_ = 0;
};

// An answer to "W": with exactly 64 bytes and a check byte, the identity block
// in the first 64 fills the record's version and language. False otherwise.
bool TakeIdentityAnswer(std::span<const uint8_t> answer, ExpanderRecord& record);

// A 19-character version text "1.02 2018-05-14 ..." brought to the long form
// "1.02.000 2018-05-..." (cut to 19), so that short and long versions compare
// byte by byte; long forms stay as they are.
std::string ComparableVersion(std::string_view text);

// Whether the device's version record is newer than a package of `label`
// among the package description lines (each "label vVERSION ...").
bool DeviceNewerThanPackage(std::string_view versionRecord, std::string_view label,
                            const std::vector<std::string>& packageLines);

// One line per address that answered, in address order: address, the type's
// name (all names padded to one width), the version; conflicts and unknown
// types disabled; lines whose device is not newer than its package checked.
std::vector<ExpanderChoiceLine> BuildExpanderList(const std::vector<ExpanderRecord>& table,
                                                  const std::vector<std::string>& packageLines);

// The dialog's height and its list's for `lineCount` lines; and where it goes
// on a work area.
struct ExpanderDialogGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int listHeight = 0;
};
ExpanderDialogGeometry ExpanderDialogPlacement(std::size_t lineCount, int workWidth, int workHeight);

}  // namespace isp
