// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The HID report coding, as pure functions: commands out as framed reports
// (a length-prefixed message cut into 64-byte reports with a sequence byte)
// or as one plain report, and input reports back into a message.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace isp {

inline constexpr std::size_t kFramedReportSize = 64;   // report ID, sequence, 62 data bytes
inline constexpr std::size_t kFramedReportData = 62;
inline constexpr std::size_t kFramedInputCount = 63;   // bytes after the report ID
inline constexpr uint8_t kHidReportId = 1;
inline constexpr uint8_t kLongPlainReportId = 2;
inline constexpr std::size_t kShortPlainCommand = 32;  // longer commands take report ID 2
inline constexpr std::size_t kShortPlainInput = 32;    // what an input report of ID 1 holds
inline constexpr std::size_t kLongPlainInput = 132;    // ... and of ID 2
inline constexpr std::size_t kFramedMessageLimit = 1024;
// A reply spans at most this many reports; later reports of a longer one are dropped.
inline constexpr std::size_t kFramedReplyReports = 3;
inline constexpr uint8_t kLastReportBit = 0x80;
inline constexpr uint8_t kSequenceMask = 0x7F;
// The byte some framed devices take before the ISP command frame.
inline constexpr uint8_t kHidLeadByte = 0xE1;

using FramedReport = std::array<uint8_t, kFramedReportSize>;

// The payload of a framed transmission: the command as it is, or (framing
// on) the ISP command frame without scrambling, after the lead byte where
// the device takes one.
std::vector<uint8_t> FramedPayload(std::span<const uint8_t> command, bool framing, bool leadByte);

// The reports of one payload: [01][s][62 bytes of M], where M is the payload
// behind its 16-bit length (FF FF in place of the length when the restart
// marker is set; the marker is cleared). Bit 7 of s marks the last report.
std::vector<FramedReport> FramedReports(std::span<const uint8_t> payload, bool& restartMarker);

// One plain report: ID 1 (ID 2 for commands longer than 32 bytes), the
// command, zeros up to the output report length.
std::vector<uint8_t> PlainReport(std::span<const uint8_t> command, std::size_t outputLength);

// A whole reply: the bytes ReceiveByte hands out.
struct HidMessage {
  std::vector<uint8_t> bytes;
};

// Input reports of a framed device back into messages. Reports with another
// ID, of another size, out of order or repeated are dropped (a repeated first
// report starts the message anew).
class FramedReassembly {
 public:
  // `report` is the whole input report, report ID first.
  std::optional<HidMessage> Feed(std::span<const uint8_t> report);
  void Reset() { index_ = 0; }
  std::size_t Index() const { return index_; }

 private:
  std::size_t index_ = 0;
  std::array<uint8_t, kFramedReplyReports * kFramedReportData> buffer_{};
};

// One input report of a plain device: 32 bytes for ID 1, 132 for ID 2, else
// what came; a short report is padded with zeros, never with an older reply.
std::optional<HidMessage> PlainInput(std::span<const uint8_t> report);

}  // namespace isp
