// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/page_compare.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "link/reply_pacing.h"
#include "packages/image_fingerprint.h"
#include "packages/page_address.h"
#include "packages/page_value.h"

namespace isp {
namespace {

constexpr uint16_t kCompareTimingTicks = 5;
constexpr uint32_t kPageAnswerMs = 1200;
constexpr int kPageAttempts = 5;
constexpr int kMismatchesInARow = 3;
// Where nobody can press Stop (an automatic run, the locked write step) the
// compare gives up after this many restarts. A restart follows five silent
// requests of one page, each with its drain and key exchange: about half a
// minute of a silent device. A brief disturbance (noise, a loose plug) is
// over within one such round; a device still silent after the second restart
// has been gone for well over a minute.
constexpr int kUnattendedRestarts = 2;

// P5604 in compare-only mode: pages below 1984 are read with "L", the pages
// 1984..2015 are passed over.
constexpr uint32_t kP5604TableEnd = 1984;
constexpr uint32_t kP5604SkipEnd = 2016;

// Devices with an image mark keep the pass's random mark in page 127.
constexpr uint32_t kImageMarkPage = 127;

constexpr uint8_t kReadLetter = 'L';
constexpr uint8_t kVerifyLetter = 'C';
// The letter and the longest page address.
constexpr std::size_t kLongestPageRequest = 1 + std::tuple_size_v<decltype(PageAddressBytes::bytes)>;

constexpr std::size_t kPageReplyBytes = 4;
using PageReply = std::array<uint8_t, kPageReplyBytes>;

uint8_t RequestLetter(const FamilyInfo& info, const DeviceTypeRow& row, uint32_t page, bool verify) {
  if (info.family == Family::P5604) {
    return !verify && page < kP5604TableEnd ? kReadLetter : kVerifyLetter;
  }
  return verify && row.Has(kWritesMemory) ? kVerifyLetter : kReadLetter;
}

uint32_t BigEndian(const PageReply& r) {
  return uint32_t{r[0]} << 24 | uint32_t{r[1]} << 16 | uint32_t{r[2]} << 8 | uint32_t{r[3]};
}

// What a correct page must produce, and how a reply is judged against it.
struct ExpectedPage {
  PageValueSource source = PageValueSource::Table;
  std::optional<uint32_t> value;  // table entry or rolling sum; none when unknown
  uint16_t fingerprint = 0;

  bool ReplyValid(const PageReply& r) const {
    if (source != PageValueSource::Fingerprint) return true;
    return static_cast<uint8_t>(r[0] + r[2]) == 0xFF && static_cast<uint8_t>(r[1] + r[3]) == 0xFF;
  }

  bool Matches(const PageReply& r) const {
    if (source == PageValueSource::Fingerprint) {
      return r[0] == static_cast<uint8_t>(fingerprint >> 8) &&
             r[1] == static_cast<uint8_t>(fingerprint);
    }
    return value && *value == BigEndian(r);
  }
};

ExpectedPage ExpectedFor(const FamilyInfo& info, const ProgramImage& image, uint32_t page,
                         bool verify) {
  ExpectedPage expected;
  expected.source = PageValueSourceFor(info, page, verify);
  const std::size_t offset = std::size_t{page} * kPageSize;
  if (offset + kPageSize > image.size()) {
    expected.source = PageValueSource::Table;  // beyond the image: nothing can match
    return expected;
  }
  const std::span<const uint8_t, kPageSize> bytes(image.data() + offset, kPageSize);
  switch (expected.source) {
    case PageValueSource::Fingerprint:
      expected.fingerprint = FingerprintOf(bytes);
      break;
    case PageValueSource::RollingSum:
      expected.value = RollingPageSum(RollingSumSeed(info, page), bytes);
      break;
    default:
      expected.value = PageTableEntry(info, image, page);
      break;
  }
  return expected;
}

void SendPageRequest(Link& link, const FamilyInfo& info, uint32_t page, bool verify,
                     const ReplyPacing& pacing) {
  const PageAddressBytes address = EncodePageAddress(info, page);
  std::array<uint8_t, kLongestPageRequest> request{RequestLetter(info, link.Row(), page, verify)};
  std::copy_n(address.bytes.begin(), address.size, request.begin() + 1);
  const uint64_t sentBefore = link.BytesSent();
  link.SendCommand(std::span(request).first(1 + std::size_t{address.size}));
  if (pacing.On()) link.SleepThroughReply(link.BytesSent() - sentBefore, kPageReplyBytes, pacing.LateUs());
}

enum class PageResult { Matched, Differed, Silent, Stopped };

// Up to five requests of one page until a valid reply comes.
PageResult ComparePage(Link& link, const FamilyInfo& info, const ProgramImage& image,
                       uint32_t page, bool verify, uint32_t lastPage, ReplyPacing& pacing) {
  CycleState& state = link.State();
  const bool markPage = !verify && page == kImageMarkPage && link.Row().Has(kImageMark);
  for (int attempt = 0; attempt < kPageAttempts; ++attempt) {
    const uint64_t waitsBefore = link.Waits();
    SendPageRequest(link, info, page, verify, pacing);
    const ExpectedPage expected = ExpectedFor(info, image, page, verify);

    // All four bytes have to come within one countdown.
    state.Countdown = kPageAnswerMs;
    PageReply reply{};
    for (uint8_t& r : reply) r = link.AwaitByte().value_or(0);
    if (state.StopRequest) return PageResult::Stopped;
    pacing.Learn(link.Waits() - waitsBefore);

    const bool valid = !link.TimedOut() && expected.ReplyValid(reply);
    if (!valid) {
      const std::string what = "the value of page " + std::to_string(page);
      if (link.TimedOut()) link.Observer().TimedOut(what);
      if (attempt + 1 < kPageAttempts) link.Observer().Retried(what, attempt + 2);
      link.DrainInput();
      if (state.StopRequest) return PageResult::Stopped;
      link.KeyExchange();
    }
    link.Status().Progress(page, lastPage, 1);
    if (valid) return markPage || expected.Matches(reply) ? PageResult::Matched
                                                          : PageResult::Differed;
  }
  return PageResult::Silent;
}

}  // namespace

bool ComparePages(Link& link, const ProgramImage& image, std::string_view text, bool verify) {
  CycleState& state = link.State();
  for (int restarts = 0;; ++restarts) {
    link.Status().Add(text);
    link.SendTiming(kCompareTimingTicks);
    if (state.StopRequest || !state.ProcessorFamily) return false;

    const FamilyInfo& info = GetFamilyInfo(*state.ProcessorFamily);
    const uint32_t pageCount = PageCount(info, verify);
    const uint32_t lastPage = pageCount == 0 ? 0 : pageCount - 1;
    uint32_t page = info.firstPageCompared;
    int mismatchesInARow = 0;
    ReplyPacing pacing;
    bool lastDiffered = false;
    bool silent = false;
    while (page < pageCount && mismatchesInARow < kMismatchesInARow) {
      if (info.family == Family::P5604 && !verify && page >= kP5604TableEnd &&
          page < kP5604SkipEnd) {
        page = kP5604SkipEnd;
        if (page >= pageCount) break;
      }
      const PageResult result = ComparePage(link, info, image, page, verify, lastPage, pacing);
      if (result == PageResult::Stopped) return false;
      if (result == PageResult::Silent) {
        silent = true;
        break;
      }
      lastDiffered = result == PageResult::Differed;
      if (lastDiffered) {
        ++mismatchesInARow;  // the same page is asked again
      } else {
        mismatchesInARow = 0;
        ++page;
      }
    }
    if (!silent) return !lastDiffered;

    if (restarts == kUnattendedRestarts && !StopOffered(state, link.Row(), verify)) {
      state.GaveUp = DeviceLost::StoppedAnswering;
      state.StopRequest = true;
      return false;
    }
    // A page stayed silent: resynchronise and compare again from the start.
    link.DrainInput();
    if (state.StopRequest) return false;
    link.KeyExchange();
  }
}

}  // namespace isp
