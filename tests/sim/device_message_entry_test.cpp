// SPDX-License-Identifier: GPL-2.0-or-later
// Modules 135 and 140, entered by their 7-byte message at 19200 or their
// 16-byte message at 115200: the boot loader answers "?" at 19200 once the
// tool has had time to reopen its port there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/entry_bytes.h"
#include "sim/support/scripted_line.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::EntryOf;
using scripted::ScriptedLine;

struct MessageCase {
  std::string name;
  uint16_t type;
  SerialSettings listening;
  SerialSettings sentAt;
  std::vector<uint8_t> message;
  bool answered;
};

class DeviceMessageEntryTest : public testing::TestWithParam<MessageCase> {};

TEST_P(DeviceMessageEntryTest, ItsMessageOnItsLineStartsTheBootLoaderAt19200) {
  const MessageCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  options.family = Family::P448;
  options.firmwareSettings = c.listening;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  ASSERT_EQ(c.message.size(), c.sentAt == k19200 ? 7u : 16u);
  line.Deliver(c.message, c.sentAt);
  const uint64_t heardUs = line.NowUs();
  line.Settle();
  if (!c.answered) {
    EXPECT_TRUE(line.TakeSent().empty());
    EXPECT_EQ(device->Mode(), DeviceMode::NormalFirmware);
    return;
  }
  EXPECT_EQ(line.TakeText(), "?");
  EXPECT_EQ(line.Sent().back().settings, k19200);
  // After the tool's 50 ms pause, 125 ms sleep and 100 ms drain at 19200, and
  // before its 2 s poll ends.
  EXPECT_GE(line.Sent().back().timeUs - heardUs, 300'000u);
  EXPECT_LE(line.Sent().back().timeUs - heardUs, 1'700'000u);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, DeviceMessageEntryTest,
    testing::Values(
        MessageCase{"Plain135", 135, k19200, k19200, EntryOf(135).entryMessage, true},
        MessageCase{"Fast135", 135, k115200, k115200, EntryOf(135).fastEntryMessage, true},
        MessageCase{"Plain140", 140, k19200, k19200, EntryOf(140).entryMessage, true},
        MessageCase{"Fast140", 140, k115200, k115200, EntryOf(140).fastEntryMessage, true},
        MessageCase{"OtherTypesMessage", 140, k19200, k19200, EntryOf(135).entryMessage, false},
        MessageCase{"FastMessageAt19200", 135, k19200, k19200,
                    std::vector<uint8_t>(EntryOf(135).fastEntryMessage.begin(),
                                         EntryOf(135).fastEntryMessage.begin() + 7),
                    false},
        MessageCase{"ListeningElsewhere", 135, k19200, k115200, EntryOf(135).fastEntryMessage,
                    false}),
    [](const auto& info) { return info.param.name; });

// The tool alternates: plain message at 19200, fast one at 115200, and so on.
// A module listening at 115200 answers the second attempt.
TEST(DeviceMessageEntry, AModuleAt115200AnswersTheToolsSecondAttempt) {
  DeviceOptions options = DeviceOptionsForType(135);
  options.firmwareSettings = *ProgramLineOf(RouteOf(135), 1);
  EXPECT_EQ(options.firmwareSettings, k115200);
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  line.Deliver(EntryOf(135).entryMessage, k19200);
  line.Advance(2'000'000);
  EXPECT_TRUE(line.TakeSent().empty());
  line.Deliver(EntryOf(135).fastEntryMessage, k115200);
  line.Settle();
  EXPECT_EQ(line.TakeText(), "?");
}

}  // namespace
}  // namespace isp::sim
