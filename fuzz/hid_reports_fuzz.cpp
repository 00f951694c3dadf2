// SPDX-License-Identifier: GPL-2.0-or-later
// USB HID input from outside: a device's report descriptor, and the input
// reports of framed and plain devices. Input: byte 0 chooses; the rest is a
// descriptor, or a run of reports (each one length byte, then its bytes).
// Rules: lengths stay within what the descriptor and the reports can carry;
// a payload the encoder cut into reports comes back whole from reassembly.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hid/hid_reports.h"
#include "host/report_descriptor.h"

namespace {

using namespace isp;

constexpr std::size_t kLongestDescribed = 16384 + 1;
constexpr std::size_t kMostCarried = kFramedReplyReports * kFramedReportData - 2;

void Descriptor(std::span<const uint8_t> data) {
  const DescriptorResult result = ParseOutputReports(data);
  if (!result.reports) {
    if (result.error.empty()) fuzz::Trap("a refused descriptor names no reason");
    return;
  }
  for (const auto& [id, length] : result.reports->lengths) {
    if (length < 1 || length > kLongestDescribed) fuzz::Trap("output report length out of range");
  }
}

void Reports(std::span<const uint8_t> data, bool plain) {
  FramedReassembly reassembly;
  std::size_t i = 0;
  while (i < data.size()) {
    const std::size_t length = std::min<std::size_t>(data[i], data.size() - i - 1);
    const std::span<const uint8_t> report = data.subspan(i + 1, length);
    i += 1 + length;
    if (plain) {
      const auto message = PlainInput(report);
      if (!message) continue;
      const std::size_t n = message->bytes.size();
      if (n != kShortPlainInput && n != kLongPlainInput && n != report.size() - 1) {
        fuzz::Trap("plain input of an unexpected length");
      }
      continue;
    }
    // A message spans at most three reports: a fourth one is never taken,
    // and the next expected report is never past the third's successor.
    const bool beyondThird = report.size() > 1 && (report[1] & kSequenceMask) >= kFramedReplyReports;
    if (const auto message = reassembly.Feed(report)) {
      if (message->bytes.size() > kMostCarried) fuzz::Trap("message longer than its reports");
      if (beyondThird) fuzz::Trap("a report past the third ended a message");
    }
    if (reassembly.Index() > kFramedReplyReports) fuzz::Trap("reassembly index beyond its reports");
  }
}

void RoundTrip(std::span<const uint8_t> payload) {
  if (payload.size() > kMostCarried) payload = payload.first(kMostCarried);
  bool marker = false;
  FramedReassembly reassembly;
  std::optional<HidMessage> got;
  for (const FramedReport& report : FramedReports(payload, marker)) got = reassembly.Feed(report);
  if (!got || got->bytes != std::vector<uint8_t>(payload.begin(), payload.end())) {
    fuzz::Trap("payload did not come back whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: Descriptor(rest); break;
    case 1: Reports(rest, false); break;
    case 2: Reports(rest, true); break;
    default: RoundTrip(rest); break;
  }
  return 0;
}
