// SPDX-License-Identifier: GPL-2.0-or-later
// Page compare: which pages are requested with which letter, how replies are
// judged for each page value source, repeats, restarts and the stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "link/page_compare.h"
#include "packages/image_fingerprint.h"
#include "packages/page_address.h"
#include "packages/page_value.h"
#include "support/bytes.h"
#include "support/fake_link.h"
#include "support/recording_link_observer.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::LinkRig;

struct PageRequest {
  char letter;
  uint32_t page;
  // Needed by std::count, which looks for a given letter and page together.
  bool operator==(const PageRequest&) const = default;
};

// A boot loader that answers page requests from the image it was given: its
// memory holds the package, unless a test's answer rule says otherwise.
class PageDevice {
 public:
  // The reply to the `asked`-th request (counted from 1) of a page; nothing
  // for a silent device.
  using AnswerRule = std::function<std::optional<Bytes>(uint32_t page, int asked)>;

  // Keeps references to the rig and the image and hands out lambdas that hold this object's
  // address. It must therefore not be copied or moved, and nothing may be sent through the rig
  // once it is gone. The verify flag has to match the one passed to ComparePages, because it helps
  // choose the kind of page value.
  PageDevice(LinkRig& rig, const ProgramImage& image, Family family, bool verify)
      : rig_(rig), image_(image), info_(GetFamilyInfo(family)), verify_(verify) {
    // Encodes every page once to build the way back from address bytes to page number.
    for (uint32_t p = 0; p < info_.imagePages; ++p) {
      const PageAddressBytes a = EncodePageAddress(info_, p);
      pageAt_[std::string(a.bytes.begin(), a.bytes.begin() + a.size)] = p;
    }
    // The default rule answers correctly; tests replace it after construction.
    answer = [this](uint32_t page, int) { return CorrectReply(page); };
    rig_.serial.onWrite = [this](std::span<const uint8_t> w) { OnWrite(w); };
  }

  AnswerRule answer;
  // Kept in the order of arrival, repeats included, so the tests can read retries and restarts
  // from it.
  std::vector<PageRequest> requests;
  int timingCommands = 0;

  std::vector<uint32_t> RequestedPages() const {
    std::vector<uint32_t> pages;
    for (const PageRequest& r : requests) pages.push_back(r.page);
    return pages;
  }

  // All three kinds of value give four bytes. A fingerprint is sent with its complement: 0x12A0
  // becomes 12 A0 ED 5F. A rolling sum starts from a seed that depends on the page, and otherwise
  // the entry comes from the table within the image.
  Bytes CorrectReply(uint32_t page) const {
    const std::span<const uint8_t, kPageSize> bytes(image_.data() + page * kPageSize, kPageSize);
    switch (PageValueSourceFor(info_, page, verify_)) {
      case PageValueSource::Fingerprint: {
        const uint16_t f = FingerprintOf(bytes);
        const auto h = static_cast<uint8_t>(f >> 8);
        const auto l = static_cast<uint8_t>(f);
        return {h, l, static_cast<uint8_t>(~h), static_cast<uint8_t>(~l)};
      }
      case PageValueSource::RollingSum:
        return BigEndian(RollingPageSum(RollingSumSeed(info_, page), bytes));
      default:
        // The dereference relies on the page having a table entry.
        return BigEndian(*PageTableEntry(info_, image_, page));
    }
  }

  static Bytes BigEndian(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }

 private:
  void OnWrite(std::span<const uint8_t> w) {
    // A command frame with the scrambler off.
    const std::optional<Bytes> inner = test::UnstuffCommandFrame(w);
    if (!inner) return;
    // Cuts off the length byte in front and the two check bytes at the end, leaving the letter and
    // the page address. The size is not tested here, so a frame must have at least these three
    // bytes.
    const Bytes command(inner->begin() + 1, inner->end() - 2);
    // Both timing commands are acknowledged with "+" and counted, which gives the tests a second
    // sign of how often a compare started.
    if (!command.empty() && (command[0] == 0x8A || command[0] == 0x5A)) {
      ++timingCommands;
      rig_.serial.Feed(Bytes{0x2B}, 5);
      return;
    }
    if (command.empty() || (command[0] != 'L' && command[0] != 'C')) return;
    const auto found = pageAt_.find(std::string(command.begin() + 1, command.end()));
    if (found == pageAt_.end()) return;
    const uint32_t page = found->second;
    // Logged before the answer is chosen, so a request that gets no reply is still seen.
    requests.push_back({static_cast<char>(command[0]), page});
    // The count is raised first and so begins at 1. A rule that returns nothing leaves the line
    // silent.
    if (std::optional<Bytes> reply = answer(page, ++asked_[page])) rig_.serial.Feed(*reply, 5);
  }

  LinkRig& rig_;
  // Held by reference, so replies follow the image as it is at the moment of the request.
  const ProgramImage& image_;
  const FamilyInfo& info_;
  bool verify_;
  std::map<std::string, uint32_t> pageAt_;  // by the page address bytes
  // Runs on across restarts. A rule such as asked <= 5 therefore spoils the first run only and
  // lets the next one pass.
  std::map<uint32_t, int> asked_;
};

// A package of the family in the image, a device of type 109 (never
// scrambled, so the requests can be read as they are) unless a test sets another.
struct CompareRig : LinkRig {
  // Only the family's dataLength bytes are filled. The fixed seed gives each test of a family the
  // same contents.
  explicit CompareRig(Family family, uint16_t deviceType = 109) {
    const FamilyInfo& info = GetFamilyInfo(family);
    const Bytes data = test::RandomBytes(info.dataLength, 99);
    std::copy(data.begin(), data.end(), image->begin());
    state.ProcessorFamily = family;
    state.DeviceType = deviceType;
    OpenQuietly();
    SyncTick();
  }

  // Initialised before the constructor's body runs, which copies the data into it.
  std::unique_ptr<ProgramImage> image = std::make_unique<ProgramImage>();
};

// Both ends are included, so Range(20, 63) has 44 pages.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> pages;
  for (uint32_t p = first; p <= last; ++p) pages.push_back(p);
  return pages;
}

// The pages below 20 are never requested. Progress is measured by page number and not by pages
// done: it ends at 63 of 63 although only 44 were asked for.
TEST(ComparePagesTest, B64StartsAtPage20) {
  CompareRig rig(Family::B64);
  PageDevice device(rig, *rig.image, Family::B64, false);

  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Comparing", false));

  EXPECT_EQ(device.RequestedPages(), Range(20, 63));
  ASSERT_EQ(rig.status.lines.size(), 1u);
  EXPECT_EQ(rig.status.lines[0].text, "Comparing");
  EXPECT_EQ(rig.status.lines[0].result, "") << "the caller writes the result";
  EXPECT_EQ(rig.status.lines[0].progressDone, 63u);
  EXPECT_EQ(rig.status.lines[0].progressTotal, 63u);
}

struct CountCase {
  Family family;
  bool verify;
  uint32_t lastPage;
};

class PageCountTest : public ::testing::TestWithParam<CountCase> {};

// The last page depends on the mode as well as the family: P1920 stops at 1887 when only comparing
// and goes on to 1919 when verifying, 32 pages further.
TEST_P(PageCountTest, RequestsThePagesOfTheMode) {
  const CountCase& c = GetParam();
  CompareRig rig(c.family);
  PageDevice device(rig, *rig.image, c.family, c.verify);
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Verifying", c.verify));
  EXPECT_EQ(device.RequestedPages(), Range(0, c.lastPage));
}

INSTANTIATE_TEST_SUITE_P(Families, PageCountTest,
                         ::testing::Values(CountCase{Family::P1920, false, 1887},
                                           CountCase{Family::P1920, true, 1919},
                                           CountCase{Family::B50, true, 49},
                                           CountCase{Family::R224, false, 223},
                                           CountCase{Family::P9600, true, 9599}));

// Pages 1984 to 2015 are left out. Below the gap the letter is L, above it C, so an error at
// either edge shows in the page list or in the letter.
TEST(ComparePagesTest, P5604CompareOnlySkipsTheGapAndSwitchesLetters) {
  CompareRig rig(Family::P5604);
  PageDevice device(rig, *rig.image, Family::P5604, false);

  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Comparing", false));

  std::vector<uint32_t> expected = Range(0, 1983);
  const std::vector<uint32_t> upper = Range(2016, 5603);
  expected.insert(expected.end(), upper.begin(), upper.end());
  EXPECT_EQ(device.RequestedPages(), expected);
  for (const PageRequest& r : device.requests) {
    EXPECT_EQ(r.letter, r.page < 1984 ? 'L' : 'C') << "page " << r.page;
  }
}

// In verify mode there is neither a gap nor a change of letter.
TEST(ComparePagesTest, P5604VerifyAsksEveryPageWithC) {
  CompareRig rig(Family::P5604);
  PageDevice device(rig, *rig.image, Family::P5604, true);
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Verifying", true));
  EXPECT_EQ(device.RequestedPages(), Range(0, 5603));
  for (const PageRequest& r : device.requests) ASSERT_EQ(r.letter, 'C') << "page " << r.page;
}

struct LetterCase {
  uint16_t deviceType;
  bool verify;
  char letter;
};

class RequestLetterTest : public ::testing::TestWithParam<LetterCase> {};

// The family stays P224 throughout, so only the device type and the mode can change the letter.
TEST_P(RequestLetterTest, VerifyOfMemoryWritingDevicesAsksWithC) {
  const LetterCase& c = GetParam();
  CompareRig rig(Family::P224, c.deviceType);
  PageDevice device(rig, *rig.image, Family::P224, c.verify);
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Verifying", c.verify));
  ASSERT_EQ(device.requests.size(), 224u);
  for (const PageRequest& r : device.requests) ASSERT_EQ(r.letter, c.letter);
}

// Types 122 and 157 ask with C when verifying, and 122 goes back to L when only comparing. Types
// 109 and 5 use L even when verifying.
INSTANTIATE_TEST_SUITE_P(Types, RequestLetterTest,
                         ::testing::Values(LetterCase{109, true, 'L'}, LetterCase{109, false, 'L'},
                                           LetterCase{122, true, 'C'}, LetterCase{122, false, 'L'},
                                           LetterCase{157, true, 'C'}, LetterCase{5, true, 'L'}));

// A reply whose complement does not fit is treated as no reply at all, not as a wrong page. Page 3
// is asked five times, then the compare starts again at page 0, where the sixth request gets a
// good reply.
TEST(ComparePagesTest, F256BadComplementCountsAsSilenceAndRestarts) {
  CompareRig rig(Family::F256);
  PageDevice device(rig, *rig.image, Family::F256, false);
  device.answer = [&](uint32_t page, int asked) -> std::optional<Bytes> {
    Bytes reply = device.CorrectReply(page);
    if (page == 3 && asked <= 5) reply[2] ^= 0x01;  // third byte not the complement of the first
    return reply;
  };

  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Comparing", false));

  std::vector<uint32_t> expected{0, 1, 2, 3, 3, 3, 3, 3};
  const std::vector<uint32_t> again = Range(0, 255);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(device.RequestedPages(), expected);
  ASSERT_EQ(rig.status.lines.size(), 2u) << "a new step line for the new start";
  EXPECT_EQ(rig.status.lines[1].text, "Comparing");
  EXPECT_EQ(device.timingCommands, 2) << "the timing command at each start";
}

// Both halves are changed alike, so the reply is well formed but names another value: a low byte
// A0 with 5F becomes B0 with 4F. It counts as a mismatch, which ends the compare after three
// requests without a restart.
TEST(ComparePagesTest, MatchingFingerprintWithWrongValueIsAMismatch) {
  CompareRig rig(Family::F512);
  PageDevice device(rig, *rig.image, Family::F512, true);
  device.answer = [&](uint32_t page, int) -> std::optional<Bytes> {
    Bytes reply = device.CorrectReply(page);
    if (page == 7) {
      reply[1] ^= 0x10;
      reply[3] ^= 0x10;  // still its complement
    }
    return reply;
  };
  EXPECT_FALSE(ComparePages(rig.link, *rig.image, "Verifying", true));
  EXPECT_EQ(device.RequestedPages(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 7, 7}));
}

// Five unanswered requests for one page lead to a new start from page 0 with a second step line.
TEST(ComparePagesTest, SilentPageRestartsTheCompare) {
  CompareRig rig(Family::P224);
  PageDevice device(rig, *rig.image, Family::P224, false);
  device.answer = [&](uint32_t page, int asked) -> std::optional<Bytes> {
    if (page == 2 && asked <= 5) return std::nullopt;
    return device.CorrectReply(page);
  };
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Comparing", false));
  std::vector<uint32_t> expected{0, 1, 2, 2, 2, 2, 2};
  const std::vector<uint32_t> again = Range(0, 223);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(device.RequestedPages(), expected);
  EXPECT_EQ(rig.status.lines.size(), 2u);
}

// Where nobody can press Stop (an automatic run; the verify of a device that
// does not write its memory itself, whose window is locked) the compare gives
// up after two restarts on a page that stays silent. Elsewhere it restarts
// until Stop.
TEST(ComparePagesTest, UnattendedComparesGiveUpAfterTwoRestarts) {
  struct Case {
    bool automatic;
    bool verify;
    int silentRounds;  // compare runs in which page 2 stays silent
    bool result;
    std::size_t stepLines;
  };
  // Each start writes one step line. Two silent rounds and a good third give 3 lines, as do three
  // silent rounds, after which the compare gives up. With Stop within reach, five silent rounds
  // are followed by a good sixth, hence 6 lines.
  const Case cases[] = {
      {true, false, 2, true, 3},   // back on the last round
      {true, false, 3, false, 3},  // still silent: given up
      {false, true, 3, false, 3},  // the locked write step of type 109
      {false, false, 5, true, 6},  // the window waits for Stop
  };
  for (const Case& c : cases) {
    CompareRig rig(Family::P224);
    rig.state.AutoMode = c.automatic;
    PageDevice device(rig, *rig.image, Family::P224, c.verify);
    device.answer = [&](uint32_t page, int asked) -> std::optional<Bytes> {
      // A round asks the silent page five times, so three silent rounds cover its first 15
      // requests.
      if (page == 2 && asked <= 5 * c.silentRounds) return std::nullopt;
      return device.CorrectReply(page);
    };
    const char* text = c.verify ? "Verifying" : "Comparing";
    EXPECT_EQ(ComparePages(rig.link, *rig.image, text, c.verify), c.result) << c.silentRounds;
    // Giving up records the reason and also raises StopRequest, so whatever runs next can tell it
    // from an ordinary mismatch, which returns false as well.
    EXPECT_EQ(rig.state.GaveUp, c.result ? DeviceLost::No : DeviceLost::StoppedAnswering);
    EXPECT_EQ(rig.state.StopRequest, !c.result);
    EXPECT_EQ(rig.status.lines.size(), c.stepLines) << c.silentRounds;
  }
}

TEST(ComparePagesTest, IncompleteReplyIsRequestedAgain) {
  CompareRig rig(Family::P224);
  PageDevice device(rig, *rig.image, Family::P224, false);
  device.answer = [&](uint32_t page, int asked) -> std::optional<Bytes> {
    Bytes reply = device.CorrectReply(page);
    // Three of the four bytes arrive. The page is asked once more and the compare goes on, with no
    // restart and no second step line.
    if (page == 4 && asked == 1) reply.resize(3);
    return reply;
  };
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Comparing", false));
  EXPECT_EQ(std::count(device.requests.begin(), device.requests.end(), PageRequest{'L', 4}), 2);
  EXPECT_EQ(rig.status.lines.size(), 1u);
}

TEST(ComparePagesTest, TheWatcherHearsOfAPageAskedAgain) {
  CompareRig rig(Family::P224);
  test::RecordingLinkObserver watcher;
  rig.link.SetObserver(&watcher);
  PageDevice device(rig, *rig.image, Family::P224, false);
  device.answer = [&](uint32_t page, int asked) -> std::optional<Bytes> {
    if (page == 4 && asked == 1) return std::nullopt;  // silent once
    return device.CorrectReply(page);
  };
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Comparing", false));
  EXPECT_EQ(watcher.events,
            (std::vector<std::string>{"time-out the value of page 4", "attempt 2 for the value of page 4"}));
}

// A single mismatch is not final: the repeat matches, so the 800 pages take 801 requests.
TEST(ComparePagesTest, OneMismatchThenMatchIsTrue) {
  CompareRig rig(Family::B800);
  PageDevice device(rig, *rig.image, Family::B800, true);
  device.answer = [&](uint32_t page, int asked) -> std::optional<Bytes> {
    Bytes reply = device.CorrectReply(page);
    if (page == 5 && asked == 1) reply[3] ^= 0xFF;
    return reply;
  };
  EXPECT_TRUE(ComparePages(rig.link, *rig.image, "Verifying", true));
  EXPECT_EQ(device.requests.size(), 801u);
}

// The third wrong reply in a row settles it. Page 6 is never requested, and the result is false
// without a restart.
TEST(ComparePagesTest, ThreeMismatchesInARowEndTheCompare) {
  CompareRig rig(Family::B800);
  PageDevice device(rig, *rig.image, Family::B800, true);
  device.answer = [&](uint32_t page, int) -> std::optional<Bytes> {
    Bytes reply = device.CorrectReply(page);
    if (page == 5) reply[0] ^= 0x80;
    return reply;
  };
  EXPECT_FALSE(ComparePages(rig.link, *rig.image, "Verifying", true));
  EXPECT_EQ(device.RequestedPages(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 5, 5}));
}

// For these two types a wrong value on page 127 is let through when only comparing but fails a
// verify, so the expected result is the opposite of the verify flag.
TEST(ComparePagesTest, ImageMarkPageOfTypes6And57CountsInCompareOnlyMode) {
  for (uint16_t type : {6, 57}) {
    for (bool verify : {false, true}) {
      CompareRig rig(Family::P224, type);
      PageDevice device(rig, *rig.image, Family::P224, verify);
      device.answer = [&](uint32_t page, int) -> std::optional<Bytes> {
        Bytes reply = device.CorrectReply(page);
        if (page == 127) reply[2] ^= 0x01;
        return reply;
      };
      EXPECT_EQ(ComparePages(rig.link, *rig.image, "Comparing", verify), !verify)
          << "type " << type << (verify ? " verify" : " compare-only");
    }
  }
}

// The counterpart: type 58 gets the same wrong reply in the same mode and must fail.
TEST(ComparePagesTest, OtherTypesCompareTheirPage127) {
  CompareRig rig(Family::P224, 58);
  PageDevice device(rig, *rig.image, Family::P224, false);
  device.answer = [&](uint32_t page, int) -> std::optional<Bytes> {
    Bytes reply = device.CorrectReply(page);
    if (page == 127) reply[2] ^= 0x01;
    return reply;
  };
  EXPECT_FALSE(ComparePages(rig.link, *rig.image, "Comparing", false));
}

TEST(ComparePagesTest, StopWhileWaitingEndsWithoutFurtherRequests) {
  CompareRig rig(Family::P224);
  PageDevice device(rig, *rig.image, Family::P224, false);
  device.answer = [&](uint32_t page, int) -> std::optional<Bytes> {
    if (page == 10) {
      // The stop comes 300 ms after the partial reply, while the compare still waits for the other
      // two bytes. Page 10 must then appear only once in the list, with no repeat and no page 11.
      rig.host.After(300, [&] { rig.state.StopRequest = rig.state.UserStop = true; });
      return Bytes{0x01, 0x02};  // part of a reply
    }
    return device.CorrectReply(page);
  };
  EXPECT_FALSE(ComparePages(rig.link, *rig.image, "Comparing", false));
  EXPECT_EQ(device.RequestedPages(), Range(0, 10));
}

TEST(ComparePagesTest, WithoutAFamilyNothingIsCompared) {
  CompareRig rig(Family::P224);
  // Undoes what the rig's constructor set. Without a family the compare must return before it
  // writes anything, the timing command included.
  rig.state.ProcessorFamily.reset();
  PageDevice device(rig, *rig.image, Family::P224, false);
  EXPECT_FALSE(ComparePages(rig.link, *rig.image, "Comparing", false));
  EXPECT_TRUE(rig.serial.Writes().empty());
}

}  // namespace
}  // namespace isp
