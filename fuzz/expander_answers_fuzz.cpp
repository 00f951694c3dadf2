// SPDX-License-Identifier: GPL-2.0-or-later
// What expanders answer on the bus: identify answers and identity blocks, and
// the check list built from what they said.
// Input, repeated: an address (2 bytes, mod 1024), then up to nine identify
// answers (a length byte, mod 16, and that many bytes), then a block answer
// (a length byte: 65 takes the next 65 bytes, else none).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "packages/identity_block.h"
#include "procedures/expander_list.h"

namespace {

using namespace isp;

// Splits fuzzer input into rounds of bus traffic and checks the list built from the result. Reader
// hands out bytes in order and, past the end, gives zeros or shortened spans, so truncated input
// still plays through. Each round updates one record in a table indexed by bus address. Once the
// input is used up, the list is built from that table and CheckLines holds the two against each
// other.
struct Reader {
  std::span<const uint8_t> data;
  std::size_t at = 0;
  bool Done() const { return at >= data.size(); }
  uint8_t Byte() { return at < data.size() ? data[at++] : 0; }
  std::span<const uint8_t> Take(std::size_t n) {
    // With 3 bytes left, Take(15) returns those 3; the inner min keeps the unsigned subtraction
    // from wrapping.
    n = std::min(n, data.size() - std::min(at, data.size()));
    const auto out = data.subspan(at, n);
    at += n;
    return out;
  }
};

void CheckLines(const std::vector<ExpanderRecord>& table, const std::vector<ExpanderChoiceLine>& lines) {
  // Zero means no expander line has set the column yet.
  std::size_t versionColumn = 0;
  // Starts below address 0 so that address passes the strict comparison, which also rejects
  // duplicates.
  int previous = -1;
  for (const ExpanderChoiceLine& line : lines) {
    // Must precede the table lookup below, which uses busAddress as its index.
    fuzz::Require(line.busAddress < kExpanderAddressCount, "a line names an address off the bus", line.text);
    fuzz::Require(static_cast<int>(line.busAddress) > previous, "lines out of address order", line.text);
    previous = line.busAddress;
    const uint16_t state = table[line.busAddress].typeOrState;
    fuzz::Require(state != kExpanderNoAnswer, "a line for an address that never answered", line.text);
    // Nobody can update what cannot be chosen.
    fuzz::Require(line.enabled || !line.checked, "a disabled line is checked", line.text);
    const bool expander = state >= kFirstExpanderType && state <= kLastExpanderType;
    fuzz::Require(line.enabled == expander, "only expander types can be chosen", line.text);
    if (expander) {
      const std::size_t column = line.text.find("): ");
      fuzz::Require(column != std::string::npos, "an expander line without its name", line.text);
      if (versionColumn == 0) versionColumn = column;
      fuzz::Require(column == versionColumn, "the versions do not line up", line.text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{std::span<const uint8_t>(data, size)};
  std::vector<ExpanderRecord> table(kExpanderAddressCount);
  std::vector<std::string> packages = {"Expander 195 (STM32F100) v1.02.003 2018-07-01 P",
                                       "Expander 207 (STM32F030) v2.00 2020-01-01 Q"};
  while (!in.Done()) {
    const auto address = static_cast<uint16_t>((in.Byte() << 8 | in.Byte()) % kExpanderAddressCount);
    // An address can come up again: its state is then replaced, but its version record stays
    // unless a new block is taken.
    ExpanderRecord& record = table[address];
    IdentifyTally tally;
    // Agreement ends the loop early, so the next byte is read as the block's length.
    for (int attempt = 0; attempt < IdentifyTally::kAttempts && !tally.Agreed() && !in.Done(); ++attempt) {
      // A length byte of 0x10 gives an empty answer, which still uses up an attempt.
      const std::span<const uint8_t> answer = in.Take(in.Byte() % 16);
      const bool agreed = tally.Add(answer);
      if (agreed) {
        const auto normalized = NormalizedIdentifyAnswer(answer);
        fuzz::Require(normalized.has_value(), "an invalid answer completed the agreement");
      }
    }
    const std::optional<IdentifyAnswer> agreed = tally.Result();
    fuzz::Require(agreed.has_value() == tally.Agreed(), "an agreement without its answer");
    // Input that runs out before agreement also ends as a conflict.
    record.typeOrState = agreed ? IdentifyAnswerType(*agreed) : kExpanderConflict;
    if (agreed) {
      fuzz::Require((*agreed)[7] == 0 && (*agreed)[8] == 0 && (*agreed)[9] == 0xFF && (*agreed)[10] == 0xFF,
                    "the data bytes stay in the compared answer");
    }
    if (in.Byte() == kIdentityBlockSize + 1) {
      // Work on a copy so a refused block leaves the record untouched.
      ExpanderRecord copy = record;
      const bool taken = TakeIdentityAnswer(in.Take(kIdentityBlockSize + 1), copy);
      if (taken) record = copy;
      fuzz::Require(record.versionRecord.size() <= 2 + kIdentityBlockSize, "a record longer than its block");
    }
  }
  const std::vector<ExpanderChoiceLine> lines = BuildExpanderList(table, packages);
  CheckLines(table, lines);
  for (const ExpanderChoiceLine& line : lines) {
    fuzz::Require(ComparableVersion(line.text).size() <= 19, "a compared version longer than 19");
  }
  return 0;
}
