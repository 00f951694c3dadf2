// SPDX-License-Identifier: GPL-2.0-or-later
#include "hid/hid_reports.h"

#include <algorithm>

#include "link/frame_codec.h"

namespace isp {

// The lead byte counts only with framing on; otherwise the command passes unchanged.
std::vector<uint8_t> FramedPayload(std::span<const uint8_t> command, bool framing, bool leadByte) {
  if (!framing) return {command.begin(), command.end()};
  std::vector<uint8_t> payload;
  if (leadByte) payload.push_back(kHidLeadByte);
  const std::vector<uint8_t> frame = BuildPlainIspFrame(command);
  payload.insert(payload.end(), frame.begin(), frame.end());
  return payload;
}

std::vector<FramedReport> FramedReports(std::span<const uint8_t> payload, bool& restartMarker) {
  // The message buffer holds the length and the payload; a longer payload is cut.
  const std::size_t size = std::min(payload.size(), kFramedMessageLimit - 2);
  std::array<uint8_t, kFramedMessageLimit> message{};
  message[0] = static_cast<uint8_t>(size >> 8);
  message[1] = static_cast<uint8_t>(size);
  std::copy_n(payload.begin(), size, message.begin() + 2);

  std::vector<FramedReport> reports;
  for (std::size_t s = 0;; ++s) {
    // Runs before the first report is copied, so FF FF lands in that report, and clearing the
    // caller's flag limits it to one transmission.
    if (restartMarker) {
      restartMarker = false;
      message[0] = 0xFF;
      message[1] = 0xFF;
    }
    // The length takes two bytes of the first report, leaving 60 for payload: 60 bytes fit in one
    // report, 61 need a second. An empty payload still gives one report.
    const bool last = s * kFramedReportData + kFramedReportData - 2 >= size;
    FramedReport report{};
    report[0] = kHidReportId;
    report[1] = static_cast<uint8_t>(s | (last ? kLastReportBit : 0));
    std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(s * kFramedReportData),
                kFramedReportData, report.begin() + 2);
    reports.push_back(report);
    if (last) break;
  }
  return reports;
}

std::vector<uint8_t> PlainReport(std::span<const uint8_t> command, std::size_t outputLength) {
  const uint8_t id = command.size() > kShortPlainCommand ? kLongPlainReportId : kHidReportId;
  // A command longer than the device's report length enlarges the report instead of being cut; the
  // extra byte is the report ID.
  std::vector<uint8_t> report(std::max(outputLength, command.size() + 1), 0);
  report[0] = id;
  std::copy(command.begin(), command.end(), report.begin() + 1);
  return report;
}

std::optional<HidMessage> FramedReassembly::Feed(std::span<const uint8_t> report) {
  if (report.size() != kFramedInputCount + 1 || report[0] != kHidReportId) return std::nullopt;
  const uint8_t sequence = report[1];
  const std::size_t number = sequence & kSequenceMask;
  // Number 0 restarts at any time. After three reports without a last bit the index is 3, so it
  // falls back to 0 and report 3 no longer matches.
  if (index_ >= kFramedReplyReports || number == 0) index_ = 0;
  // A mismatch leaves the index alone, so the expected report can still follow.
  if (number != index_) return std::nullopt;
  std::copy_n(report.begin() + 2, kFramedReportData,
              buffer_.begin() + static_cast<std::ptrdiff_t>(index_ * kFramedReportData));
  if ((sequence & kLastReportBit) == 0) {
    ++index_;
    return std::nullopt;
  }
  // The length counts only what the reports carried: a device that claims
  // more (or a message whose later reports were dropped) gets no stale bytes.
  const std::size_t carried = (index_ + 1) * kFramedReportData - 2;
  index_ = 0;
  // With one report carried is 60, so a claimed length of 01 00 (256) yields 60 bytes.
  const std::size_t length = std::min<std::size_t>(256u * buffer_[0] + buffer_[1], carried);
  return HidMessage{{buffer_.begin() + 2, buffer_.begin() + 2 + static_cast<std::ptrdiff_t>(length)}};
}

std::optional<HidMessage> PlainInput(std::span<const uint8_t> report) {
  if (report.empty()) return std::nullopt;
  const std::span<const uint8_t> data = report.subspan(1);
  std::size_t available = data.size();
  if (report[0] == kHidReportId) available = kShortPlainInput;
  if (report[0] == kLongPlainReportId) available = kLongPlainInput;
  // Sized for the larger of the two so the copy fits, then set to the fixed length: 8 data bytes
  // under ID 1 become 32, and 40 are cut to 32.
  HidMessage message{std::vector<uint8_t>(std::max(available, data.size()), 0)};
  std::copy(data.begin(), data.end(), message.bytes.begin());
  message.bytes.resize(available);
  return message;
}

}  // namespace isp
