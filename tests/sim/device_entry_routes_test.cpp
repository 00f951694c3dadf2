// SPDX-License-Identifier: GPL-2.0-or-later
// The programs of the remaining serial routes, each given exactly the bytes
// the tool sends it (wake-ups, keys, words, messages, bursts), written out
// here from the route: the right bytes on the right line bring the boot
// loader, which greets as the route says; another type's key, the word in
// the other byte order, a missing wake-up or type byte, or the right bytes
// at another rate get no answer.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/entry_bytes.h"
#include "sim/support/hand_frames.h"
#include "sim/support/scripted_line.h"
#include "support/boot_loader_greetings.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::Bytes;
using scripted::Concat;
using scripted::EntryOf;
using scripted::Ff;
using scripted::HandFrame;
using scripted::HandScrambler;
using scripted::KeyBOf;
using scripted::KeyOf;
using scripted::MessageOf;
using scripted::ScriptedLine;
using scripted::SequenceOf;
using scripted::Text;
using scripted::Wake;

const std::string kNone;

// The tool listens for the greeting at most this long after its last byte.
constexpr uint64_t kToolWaitUs = 1'200'000;

struct EntryCase {
  std::string name;
  uint16_t type;
  Bytes bytes;                     // what the tool sends
  SerialSettings sentAt;           // the tool's line
  std::string greeting;            // empty: no answer
  SerialSettings answerAt{};       // the boot loader's line, no parity
  uint64_t atLeastUs = 0;          // the tool drains or reopens its port meanwhile
  std::optional<uint8_t> attempt;  // the program listens for this entry attempt
  uint64_t byteUs = 0;             // the tool's bytes this far apart

  EntryCase ListeningFor(uint8_t entryAttempt) const {
    EntryCase c = *this;
    c.attempt = entryAttempt;
    return c;
  }
  EntryCase Spaced(uint64_t us) const {
    EntryCase c = *this;
    c.byteUs = us;
    return c;
  }
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

EntryCase Answers(std::string name, uint16_t type, Bytes bytes, SerialSettings sentAt,
                  std::string greeting, SerialSettings answerAt, uint64_t atLeastUs = 0) {
  return {std::move(name), type,      std::move(bytes), sentAt, std::move(greeting),
          answerAt,        atLeastUs, std::nullopt,     0};
}

EntryCase Silent(std::string name, uint16_t type, Bytes bytes, SerialSettings sentAt) {
  return {std::move(name), type, std::move(bytes), sentAt, "", {}, 0, std::nullopt, 0};
}

// An unscrambled command frame, as the tool sends it before any key exchange.
Bytes PlainFrame(const Bytes& command) {
  HandScrambler plain;
  return HandFrame(command, plain);
}

class DeviceEntryRoutesTest : public testing::TestWithParam<EntryCase> {};

TEST_P(DeviceEntryRoutesTest, ItsBytesOnItsLineBringTheBootLoader) {
  const EntryCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  ASSERT_EQ(options.start, StartMode::NormalFirmware);
  options.family = Family::P448;
  if (c.attempt) {
    options.listenAttempt = c.attempt;
    options.firmwareSettings = ProgramLineOf(RouteOf(c.type), *c.attempt).value();
  }
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ASSERT_NE(device, nullptr);
  ScriptedLine line(*device);
  line.Advance(100'000);
  ASSERT_TRUE(line.TakeSent().empty()) << "a program says nothing unasked";
  ASSERT_FALSE(c.bytes.empty());

  line.Deliver(c.bytes, c.sentAt, c.byteUs);
  const uint64_t heardUs = line.NowUs();
  line.Advance(kToolWaitUs);
  const std::vector<ScriptedLine::SentByte> sent = line.Sent();
  const std::string answer = line.TakeText();
  if (c.greeting.empty()) {
    EXPECT_EQ(answer, "");
    EXPECT_EQ(device->Mode(), DeviceMode::NormalFirmware);
    EXPECT_EQ(device->Counters().entries, 0u);
    return;
  }
  ASSERT_GE(answer.size(), c.greeting.size()) << answer;
  EXPECT_EQ(answer.substr(0, c.greeting.size()), c.greeting);
  EXPECT_GE(sent.front().timeUs - heardUs, c.atLeastUs);
  for (const ScriptedLine::SentByte& byte : sent) EXPECT_EQ(byte.settings, c.answerAt);
  EXPECT_EQ(device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(device->Counters().entries, 1u);

  // The boot loader goes on at that line as its greeting says.
  if (c.greeting == kPrompt) {
    line.Deliver(Text("Start ISP mode\r\n"), c.answerAt);
    line.Advance(100'000);
    EXPECT_EQ(line.TakeText(), "ISP-Ready");
  } else {
    HandScrambler tool{BuiltInSharedValues().openingKey, BuiltInSharedValues().scramblerC1, true};
    line.Deliver(HandFrame({0x5A, 0x11, 0x22, 0x33, '?', '?', '?', '?'}, tool), c.answerAt);
    line.Advance(100'000);
    EXPECT_EQ(line.TakeSent().size(), 8u) << "the answer to the key exchange";
    line.Advance(2'000'000);
    EXPECT_TRUE(line.TakeSent().empty()) << "heard: no more announcements";
  }
}

std::vector<EntryCase> Cases() {
  const Bytes kB2FF{0xB2, 0xFF};
  const Bytes kF3FF{0xF3, 0xFF};
  const Bytes kECFF{0xEC, 0xFF};
  const Bytes kD9FF{0xD9, 0xFF};
  std::vector<EntryCase> cases{
      // Key and word, low byte first.
      Answers("Type5", 5, Concat({Wake(), KeyOf(5), kECFF}), N(19200), kPrompt, N(19200)),
      Silent("Type5WordHighFirst", 5, Concat({Wake(), KeyOf(5), {0xFF, 0xEC}}), N(19200)),
      Silent("Type5At9600", 5, Concat({Wake(), KeyOf(5), kECFF}), N(9600)),
      Answers("Type6", 6, Concat({Wake(), KeyOf(6), kB2FF}), N(4800), kPrompt, N(4800)),
      Answers("Type57", 57, Concat({Wake(), KeyOf(57), kB2FF}), N(4800), kPrompt, N(4800)),
      Silent("Type6HearsNotTheKeyOf57", 6, Concat({Wake(), KeyOf(57), kB2FF}), N(4800)),
      Answers("Type9", 9, Concat({Wake(), KeyOf(9), kB2FF}), N(4800), kPrompt, N(4800)),
      Answers("Type13", 13, Concat({Wake(), KeyOf(13), kD9FF}), N(19200), kPrompt, N(19200)),
      Silent("Type13At9600", 13, Concat({Wake(), KeyOf(13), kD9FF}), N(9600)),
      Answers("Type66", 66, Concat({Wake(), KeyOf(66), {0xF6, 0xFF}}), N(38400), kPrompt, N(38400)),
      Answers("Type18", 18, Concat({Wake(), KeyOf(18), kF3FF}), N(57600), kPrompt, N(57600), 50'000),
      Silent("Type18WordHighFirst", 18, Concat({Wake(), KeyOf(18), {0xFF, 0xF3}}), N(57600)),
      Answers("Type56", 56, Concat({Wake(), KeyOf(56), kB2FF}), N(4800), kPrompt, N(4800), 50'000),
      Answers("Type104", 104, Concat({Wake(), KeyOf(104), kB2FF}), N(4800), kPrompt, N(4800), 50'000),
      Silent("Type104HearsNotTheKeyOf56", 104, Concat({Wake(), KeyOf(56), kB2FF}), N(4800)),
      // Type 19: key A by default; key B or type 9's key when it listens for those.
      Answers("Type19KeyA", 19, Concat({Wake(), KeyOf(19), kB2FF}), N(4800), kPrompt, N(4800), 50'000),
      Silent("Type19HearsNotKeyBByDefault", 19, Concat({Wake(), KeyBOf(19), kB2FF}), N(4800)),
      Answers("Type19KeyB", 19, Concat({Wake(), KeyBOf(19), kB2FF}), N(4800), kPrompt, N(4800), 50'000)
          .ListeningFor(1),
      Silent("Type19KeyBHearsNotKeyA", 19, Concat({Wake(), KeyOf(19), kB2FF}), N(4800))
          .ListeningFor(1),
      Answers("Type19KeyOf9", 19, Concat({Wake(), KeyOf(9), kB2FF}), N(4800), kPrompt, N(4800), 50'000)
          .ListeningFor(2),
      // Speed steps with their own words: 254 from step 0, 255 from step 1.
      Answers("Type254Step0", 254, Concat({Wake(), KeyOf(254), {0x64, 0xFF}}), N(4800), kPrompt,
              N(4800)),
      Answers("Type254Step1", 254, Concat({Wake(), KeyOf(254), kB2FF}), N(9600), kPrompt, N(9600))
          .ListeningFor(1),
      Answers("Type254Step2", 254, Concat({Wake(), KeyOf(254), kD9FF}), N(19200), kPrompt, N(19200))
          .ListeningFor(2),
      Silent("Type254Step0WithTheWordOfStep1", 254, Concat({Wake(), KeyOf(254), kB2FF}), N(4800)),
      Answers("Type255Step1", 255, Concat({Wake(), KeyOf(255), kD9FF}), N(9600), kPrompt, N(9600)),
      Answers("Type255Step2", 255, Concat({Wake(), KeyOf(255), kECFF}), N(19200), kPrompt, N(19200))
          .ListeningFor(1),
      Answers("Type255Step0", 255, Concat({Wake(), KeyOf(255), kB2FF}), N(4800), kPrompt, N(4800))
          .ListeningFor(2),
      Silent("Type255Step1WithTheWordOfStep0", 255, Concat({Wake(), KeyOf(255), kB2FF}), N(9600)),
      Silent("Type255HearsNotTheKeyOf254", 255, Concat({Wake(), KeyOf(254), kD9FF}), N(9600)),
      // 20 bytes one at a time, no wake-up.
      Answers("Type46", 46, Concat({KeyOf(46), {0xF6, 0xFF}}), N(38400), kPrompt, N(38400))
          .Spaced(10'000),
      Silent("Type46WordHighFirst", 46, Concat({KeyOf(46), {0xFF, 0xF6}}), N(38400)).Spaced(10'000),
      // Key, the type's byte, word.
      Answers("Type47", 47, Concat({Wake(), KeyOf(47), {47}, kECFF}), N(19200), kPrompt, N(19200)),
      Answers("Type48", 48, Concat({Wake(), KeyOf(48), {48}, kECFF}), N(19200), kPrompt, N(19200)),
      Silent("Type47WithoutTheTypeByte", 47, Concat({Wake(), KeyOf(47), kECFF}), N(19200)),
      Silent("Type47WithTheByteOf48", 47, Concat({Wake(), KeyOf(47), {48}, kECFF}), N(19200)),
      // The modem prelude before the wake-up does no harm; without the wake-up nothing.
      Answers("Type11", 11,
              Concat({Text("a"), Text("ate0\r"), Text("ate0\r"), Wake(), KeyOf(11), kB2FF}), N(9600),
              kPrompt, N(9600)),
      Silent("Type11WithoutWakeUp", 11,
             Concat({Text("a"), Text("ate0\r"), Text("ate0\r"), KeyOf(11), kB2FF}), N(9600)),
      // A message at 9600; the prompt at 19200 once the tool has reopened there.
      Answers("Type10", 10, MessageOf(10), N(9600), kPrompt, N(19200), 50'000),
      Silent("Type10At19200", 10, MessageOf(10), N(19200)),
      // A key alone at 115200.
      Answers("Type63", 63, Concat({Wake(), KeyOf(63)}), N(115200), kPrompt, N(115200)),
      Answers("Type64", 64, Concat({Wake(), KeyOf(64)}), N(115200), kPrompt, N(115200)),
      Silent("Type64HearsNotTheKeyOf63", 64, Concat({Wake(), KeyOf(63)}), N(115200)),
      // Testers.
      Answers("Type17", 17, Concat({Wake(), KeyOf(17), kF3FF}), N(57600), kPrompt, N(57600), 50'000),
      Answers("Type31", 31, Concat({Wake(), KeyOf(31), kF3FF}), N(57600), kPrompt, N(57600), 50'000),
      Answers("Type32", 32, Concat({Wake(), KeyOf(32), kF3FF}), N(57600), kPrompt, N(57600), 50'000),
      Silent("Type31HearsNotTheKeyOf17", 31, Concat({Wake(), KeyOf(17), kF3FF}), N(57600)),
      // Keyed entry at 115200: the word high byte first.
      Answers("Type102", 102, Concat({Wake(), {0x9A, 0x0E}}), N(115200), kPrompt, N(115200)),
      Answers("Type123", 123, Concat({Wake(), {0x9A, 0x0E}}), N(115200), kPrompt, N(115200)),
      Silent("Type102WordLowFirst", 102, Concat({Wake(), {0x0E, 0x9A}}), N(115200)),
      Silent("Type102WithoutWakeUp", 102, Bytes{0x9A, 0x0E}, N(115200)),
      Answers("Type103", 103, Concat({Wake(), KeyOf(103), {0x9A, 0x0F}}), N(115200), kPrompt,
              N(115200)),
      Silent("Type103WithTheWordOf127", 103, Concat({Wake(), KeyOf(103), {0x9A, 0x10}}), N(115200)),
      Answers("Type127", 127, Concat({Wake(), KeyOf(127), {0x9A, 0x10}}), N(115200), kPrompt,
              N(115200)),
      Silent("Type127HearsNotTheKeyOf103", 127, Concat({Wake(), KeyOf(103), {0x9A, 0x10}}), N(115200)),
      // Key or message, then the announcement at 115200.
      Answers("Type26", 26, Concat({Wake(), KeyOf(26)}), N(115200), kAnnouncement, N(115200), 100'000),
      Answers("Type160", 160, Concat({Wake(), KeyOf(160)}), N(115200), kAnnouncement, N(115200),
              100'000),
      Silent("Type26At19200", 26, Concat({Wake(), KeyOf(26)}), N(19200)),
      Answers("Type137", 137, Concat({Wake(), MessageOf(137)}), N(19200), kAnnouncement, N(115200),
              100'000),
      Silent("Type137WithoutWakeUp", 137, MessageOf(137), N(19200)),
      Answers("Type157", 157, Concat({Wake(), MessageOf(157)}), N(38400), kAnnouncement, N(115200),
              100'000),
      Answers("Type158", 158, Concat({Wake(), MessageOf(158)}), N(38400), kAnnouncement, N(115200),
              100'000),
      Silent("Type157At115200", 157, Concat({Wake(), MessageOf(157)}), N(115200)),
      Answers("Type161", 161, Concat({Wake(), MessageOf(161)}), N(38400), kAnnouncement, N(115200),
              100'000),
      Silent("Type161HearsNotTheMessageOf157", 161, Concat({Wake(), MessageOf(157)}), N(38400)),
      // The key inside a plain command frame at 19200.
      Answers("Type99", 99, PlainFrame(KeyOf(99)), N(19200), kPrompt, N(19200)),
      Silent("Type99KeyOutsideAFrame", 99, KeyOf(99), N(19200)),
      Silent("Type99FrameAt38400", 99, PlainFrame(KeyOf(99)), N(38400)),
      Silent("Type99FrameOfAnotherKey", 99, PlainFrame(KeyOf(46)), N(19200)),
      // The common route: bursts and sequences, start texts, keys.
      Answers("Type79", 79, Concat({Ff(256), SequenceOf(79)}), N(115200), kAnnouncement, N(115200),
              100'000),
      Silent("Type79At9600", 79, Concat({Ff(256), SequenceOf(79)}), N(9600)),
      Silent("Type76ShortBurst", 76, Concat({Ff(255), SequenceOf(76)}), N(9600)),
      Answers("Type91", 91, Concat({Ff(2), SequenceOf(91)}), N(9600), kAnnouncement, N(9600), 100'000),
      Silent("Type91OneFf", 91, Concat({Ff(1), SequenceOf(91)}), N(9600)),
      Silent("Type113At9600", 113, Concat({Ff(2), SequenceOf(113)}), N(9600)),
      Answers("Type67", 67, Concat({Ff(2), Text("Start ISP mode")}), N(1200), kAnnouncement, N(115200),
              100'000),
      Answers("Type89", 89, Concat({Ff(2), Text("Start-ISP-mode")}), N(1200), kAnnouncement, N(115200),
              100'000),
      Silent("Type67HearsNotTheTextOf89", 67, Concat({Ff(2), Text("Start-ISP-mode")}), N(1200)),
      Silent("Type89HearsNotTheTextOf67", 89, Concat({Ff(2), Text("Start ISP mode")}), N(1200)),
      Silent("Type90HearsNotTheKeyOf93", 90, Concat({Wake(), KeyOf(93)}), N(4800)),
      Silent("Type90WithoutWakeUp", 90, KeyOf(90), N(4800)),
  };
  for (const uint16_t type : {76, 77, 78, 111, 119, 120, 121, 122, 124, 125, 136, 150}) {
    cases.push_back(Answers("Type" + std::to_string(type), type, Concat({Ff(256), SequenceOf(type)}),
                            N(9600), kAnnouncement, N(115200), 100'000));
  }
  for (const uint16_t type : {113, 128, 133}) {
    cases.push_back(Answers("Type" + std::to_string(type), type, Concat({Ff(2), SequenceOf(type)}),
                            N(115200), kAnnouncement, N(115200), 100'000));
  }
  for (const uint16_t type : {90, 93, 112, 126, 132, 143, 149}) {
    cases.push_back(Answers("Type" + std::to_string(type), type, Concat({Wake(), KeyOf(type)}),
                            N(4800), kAnnouncement, N(4800), 100'000));
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Routes, DeviceEntryRoutesTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Every program answers within the tool's wait, and the announcing ones
// again and again until the tool answers.
TEST(DeviceEntryRoutes, AnnouncementsAfterAnEntryComeAgainUntilHeard) {
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(DeviceOptionsForType(137));
  ScriptedLine line(*device);
  line.Deliver(Concat({Wake(), MessageOf(137)}), N(19200));
  line.Advance(1'700'000);
  EXPECT_EQ(line.TakeText(), kAnnouncement + kAnnouncement + kAnnouncement + kAnnouncement);
  EXPECT_LT(line.Sent().front().timeUs, kToolWaitUs);
}

// Types 50 and 62: after the message the tool sends thirty single 0xFF, 50 ms
// apart, and then its start line; the boot loader says nothing but its ready word.
TEST(DeviceEntryRoutes, Types50And62AnswerOnlyTheStartLineAfterTheirMessage) {
  for (const uint16_t type : {50, 62}) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
    ScriptedLine line(*device);
    line.Deliver(MessageOf(type), N(115200));
    for (int i = 0; i < 30; ++i) line.Deliver(Ff(1), N(115200), 50'000);
    line.Advance(1'200'000);
    EXPECT_EQ(line.TakeText(), "") << type;
    EXPECT_EQ(device->Mode(), DeviceMode::BootLoader) << type;
    line.Deliver(Text("Start ISP mode\r\n"), N(115200));
    line.Advance(100'000);
    EXPECT_EQ(line.TakeText(), "ISP-Ready") << type;
  }
  // At another rate the message is not heard, and the program ignores the start line.
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(DeviceOptionsForType(50));
  ScriptedLine line(*device);
  line.Deliver(MessageOf(50), N(19200));
  line.Deliver(Text("Start ISP mode\r\n"), N(115200));
  line.Advance(1'000'000);
  EXPECT_EQ(line.TakeText(), "");
  EXPECT_EQ(device->Mode(), DeviceMode::NormalFirmware);
}

// Type 116 is sent no start line: its boot loader says its ready word at once.
TEST(DeviceEntryRoutes, Type116SaysItsReadyWordRightAfterItsMessage) {
  DeviceOptions options = DeviceOptionsForType(116);
  options.family = Family::P448;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  line.Deliver(MessageOf(50), N(115200));
  line.Advance(1'000'000);
  EXPECT_EQ(line.TakeText(), "") << "another type's message";
  line.Deliver(MessageOf(116), N(115200));
  const uint64_t heardUs = line.NowUs();
  line.Advance(1'000'000);
  EXPECT_EQ(line.TakeText(), "ISP-Ready");
  EXPECT_LT(line.Sent().back().timeUs - heardUs, 100'000u);
  EXPECT_EQ(line.Sent().back().settings, N(115200));
}

// Type 7: the wake request is answered with the expected answer; then the
// prefix, B2 FF and the rotate-add check byte over bytes 1 to 7 of them.
class DeviceWakeRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    DeviceOptions options = DeviceOptionsForType(7);
    options.family = Family::P448;
    device_ = MakeSimulatedDevice(options);
    line_ = std::make_unique<ScriptedLine>(*device_);
  }
  static Bytes Message(std::vector<uint8_t> word) {
    const EntryValues& entry = EntryOf(7);
    Bytes message = Concat({entry.entryPrefix, word});
    const CheckByteRule& rule = *entry.checkByteRule;
    uint8_t check = rule.seed;
    for (std::size_t i = rule.first; i <= rule.last; ++i) {
      check = static_cast<uint8_t>(static_cast<uint8_t>(check << 1 | check >> 7) + message[i] +
                                   rule.addend);
    }
    message.push_back(check);
    return message;
  }
  std::string Say(const Bytes& bytes, SerialSettings at = N(4800)) {
    line_->Deliver(bytes, at);
    line_->Advance(kToolWaitUs);
    return line_->TakeText();
  }
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<ScriptedLine> line_;
};

TEST_F(DeviceWakeRequestTest, RequestAnswerThenCheckedMessage) {
  const EntryValues& entry = EntryOf(7);
  ASSERT_EQ(entry.entryPrefix.size(), 6u);
  EXPECT_EQ(Say(entry.wakeRequest),
            std::string(entry.expectedAnswer.begin(), entry.expectedAnswer.end()));
  EXPECT_EQ(line_->Sent().back().settings, N(4800));
  EXPECT_EQ(Say(Message({0xB2, 0xFF})), kPrompt);
  EXPECT_EQ(line_->Sent().back().settings, N(4800));
  EXPECT_EQ(device_->Mode(), DeviceMode::BootLoader);
}

TEST_F(DeviceWakeRequestTest, NoRequestWrongCheckOrWordOrRateGetsNoPrompt) {
  const EntryValues& entry = EntryOf(7);
  EXPECT_EQ(Say(Message({0xB2, 0xFF})), "") << "no request before the message";
  EXPECT_EQ(Say(entry.wakeRequest, N(9600)), "") << "the request at another rate";
  ASSERT_FALSE(Say(entry.wakeRequest).empty());
  Bytes badCheck = Message({0xB2, 0xFF});
  badCheck.back() ^= 0x01;
  EXPECT_EQ(Say(badCheck), "");
  EXPECT_EQ(Say(Message({0xFF, 0xB2})), "") << "the word high byte first";
  EXPECT_EQ(device_->Mode(), DeviceMode::NormalFirmware);
  // The request may come again; then the right message is taken.
  ASSERT_FALSE(Say(entry.wakeRequest).empty());
  EXPECT_EQ(Say(Message({0xB2, 0xFF})), kPrompt);
}

}  // namespace
}  // namespace isp::sim
