// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual-time wire between the tool's port and a simulated device: byte
// timing, rate and parity, replies and turnaround, faults, unplugging.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/recording_device.h"
#include "sim/sim_clock.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"

namespace isp::sim {
namespace {

using test::Echo;
using test::RecordingDevice;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr SerialSettings k9600N{9600, Parity::None};
constexpr SerialSettings k9600E{9600, Parity::Even};

// None leaves the switch and shares the final return, so every path yields a letter.
const char* ParityName(Parity parity) {
  switch (parity) {
    case Parity::Even: return "E";
    case Parity::Odd: return "O";
    case Parity::None: break;
  }
  return "N";
}

// Gives texts such as "9600N"; the PrintTo overloads use it so that a failing case is named by its
// settings and not by raw bytes.
std::string Describe(SerialSettings settings) {
  return std::to_string(settings.baud) + ParityName(settings.parity);
}

std::vector<uint64_t> HeardTimes(const RecordingDevice& device) {
  std::vector<uint64_t> times;
  for (const auto& heard : device.heard) times.push_back(heard.timeUs);
  return times;
}

// Everything the tool can read now.
std::vector<uint8_t> ReadAll(SerialDevice& port) {
  // Reads in chunks of up to 64 bytes until Read returns 0, so the receive queue is empty
  // afterwards and a second call shows only what arrived in between.
  std::vector<uint8_t> bytes;
  uint8_t buffer[64];
  while (const std::size_t count = port.Read(buffer)) bytes.insert(bytes.end(), buffer, buffer + count);
  return bytes;
}

// The members are built in the order they are declared: the port takes the clock and the device,
// and the host takes the clock, so both of those must stay above them. They are destroyed in
// reverse, which keeps the clock and device alive longer than the port.
struct World {
  explicit World(SerialSettings deviceListens = k9600N, SimWireOptions options = {})
      : device(deviceListens), port(clock, device, std::move(options)), host(clock) {}
  SimClock clock;
  RecordingDevice device;
  SimSerialDevice port;
  SimHost host;
};

// The settings are used for both ends of the line; firstThreeUs holds the times at which the
// device hears the first three bytes, counted from a write at time 0.
struct TimingCase {
  SerialSettings settings;
  std::vector<uint64_t> firstThreeUs;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << Describe(c.settings); }

class ByteTimingTest : public ::testing::TestWithParam<TimingCase> {};

// A byte is 10 bits without parity and 11 with it, and the end of byte n is n times the exact byte
// time, rounded up once. At 6400 baud a byte takes 1562.5 us, giving 1563, 3125 and 4688; adding a
// rounded 1563 each time would give 3126 for the second.
TEST_P(ByteTimingTest, EachByteArrivesAtTheEndOfItsBitsRoundedUp) {
  const TimingCase& c = GetParam();
  World world(c.settings);
  ASSERT_TRUE(world.port.Open("COM1", c.settings));
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  ASSERT_TRUE(world.port.Write(bytes));
  // The slowest case needs 4688 us for its three bytes, so 10 ms covers them all.
  world.host.Sleep(10);
  EXPECT_EQ(HeardTimes(world.device), c.firstThreeUs);
  EXPECT_EQ(world.device.HeardBytes(), std::vector<uint8_t>(bytes, bytes + 3));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ByteTimingTest,
    ::testing::Values(TimingCase{k9600N, {1042, 2084, 3125}},        // 1041.67 us per byte
                      TimingCase{k9600E, {1146, 2292, 3438}},        // 11 bits: 1145.83
                      TimingCase{{6400, Parity::None}, {1563, 3125, 4688}},
                      TimingCase{{28800, Parity::Odd}, {382, 764, 1146}},
                      TimingCase{{115200, Parity::None}, {87, 174, 261}}));

// 96 bytes of 10 bits at 9600 baud take exactly 100 ms. If each byte were rounded up to 1042 us by
// itself, the last would end at 100'032.
TEST(SimWireTest, RoundingNeverAddsUpAlongATrain) {
  World world;
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  ASSERT_TRUE(world.port.Write(std::vector<uint8_t>(96, 0x55)));
  world.host.Sleep(200);
  ASSERT_EQ(world.device.heard.size(), 96u);
  EXPECT_EQ(world.device.heard.back().timeUs, 100'000u);
  EXPECT_EQ(world.port.Wire().Trace().back().endUs, 100'000u);
}

TEST(SimWireTest, LaterWritesQueueBehindBytesStillOnTheLine) {
  World world;
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  const uint8_t two[] = {1, 2};
  const uint8_t one[] = {3};
  ASSERT_TRUE(world.port.Write(two));
  // At 1000 us the first byte has 42 us to go, so the third byte joins the same train and ends at
  // 3125, the exact end of three byte times.
  world.host.Sleep(1);  // the first byte is still on the line
  ASSERT_TRUE(world.port.Write(one));
  // The clock is now at 10'000 us, well after the train ended at 3125, so the next write starts a
  // new train there and ends at 11'042.
  world.host.Sleep(9);  // now the line is idle
  ASSERT_TRUE(world.port.Write(one));
  world.host.Sleep(10);
  EXPECT_EQ(HeardTimes(world.device), (std::vector<uint64_t>{1042, 2084, 3125, 11'042}));
}

class TurnaroundTest : public ::testing::TestWithParam<uint64_t> {};

// The request is heard at 1042, the reply starts after the turnaround, and its bytes end 1042 and
// 2084 us after that start. With a turnaround of 1000 the two waits therefore end at 3084 and
// 4126. The turnaround counts once for the reply, not once for each byte.
TEST_P(TurnaroundTest, ReplyIsReadableAtItsArrivalAndTheWaitEndsThere) {
  const uint64_t turnaroundUs = GetParam();
  World world(k9600N, {.turnaroundUs = turnaroundUs});
  world.device.onByte = [](DeviceLine& line, uint8_t byte) {
    const uint8_t reply[] = {static_cast<uint8_t>(byte + 1), static_cast<uint8_t>(byte + 2)};
    line.Send(reply);
  };
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  const uint8_t request[] = {0x40};
  ASSERT_TRUE(world.port.Write(request));

  world.host.WaitForActivity(100);
  EXPECT_EQ(world.clock.NowUs(), 1042 + turnaroundUs + 1042);
  // Only the first reply byte has arrived, which shows that the wait ended at that byte and not at
  // the end of the reply.
  EXPECT_THAT(ReadAll(world.port), ElementsAre(0x41));
  world.host.WaitForActivity(100);
  EXPECT_EQ(world.clock.NowUs(), 1042 + turnaroundUs + 2084);
  EXPECT_THAT(ReadAll(world.port), ElementsAre(0x42));
}

INSTANTIATE_TEST_SUITE_P(UsbAdapters, TurnaroundTest, ::testing::Values(0u, 1000u, 16000u));

// Input that is still unread counts as activity, so the second wait leaves the clock alone. Only
// after ReadAll has emptied the queue does a wait run its full 100 ms.
TEST(SimWireTest, AWaitReturnsAtOnceWhileInputIsUnread) {
  World world;
  world.device.onByte = Echo;
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  const uint8_t request[] = {7};
  ASSERT_TRUE(world.port.Write(request));
  world.host.WaitForActivity(100);
  const uint64_t arrivedUs = world.clock.NowUs();
  world.host.WaitForActivity(100);
  EXPECT_EQ(world.clock.NowUs(), arrivedUs);
  EXPECT_THAT(ReadAll(world.port), ElementsAre(7));
  world.host.WaitForActivity(100);
  EXPECT_EQ(world.clock.NowUs(), arrivedUs + 100'000);
}

struct MismatchCase {
  SerialSettings tool;
  SerialSettings device;
};

void PrintTo(const MismatchCase& c, std::ostream* out) {
  *out << "tool " << Describe(c.tool) << ", device " << Describe(c.device);
}

class MismatchTest : public ::testing::TestWithParam<MismatchCase> {};

// Both sides send at time 0, and neither direction gets a byte across. The lost bytes are counted
// for each direction separately, and the trace keeps an entry for each byte although nobody heard
// it.
TEST_P(MismatchTest, BytesAtAnotherRateOrParityAreNotHeardEitherWay) {
  const MismatchCase& c = GetParam();
  World world(c.device);
  ASSERT_TRUE(world.port.Open("COM1", c.tool));
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(world.port.Write(bytes));
  world.device.Line().Send(bytes);
  world.host.Sleep(50);

  EXPECT_THAT(world.device.heard, IsEmpty());
  EXPECT_THAT(ReadAll(world.port), IsEmpty());
  EXPECT_EQ(world.port.Wire().LostBytes(WireDirection::ToDevice), 3u);
  EXPECT_EQ(world.port.Wire().LostBytes(WireDirection::ToTool), 3u);
  for (const WireTraceEntry& entry : world.port.Wire().Trace()) {
    EXPECT_EQ(entry.fate, ByteFate::NotHeard);
  }
}

// The cases cover a difference in parity alone, in rate alone with no parity, and in rate alone
// with the same even parity.
INSTANTIATE_TEST_SUITE_P(
    RatesAndParities, MismatchTest,
    ::testing::Values(MismatchCase{k9600N, k9600E}, MismatchCase{k9600E, {9600, Parity::Odd}},
                      MismatchCase{{19200, Parity::None}, k9600N},
                      MismatchCase{{115200, Parity::Even}, {57600, Parity::Even}}));

// Fault indexes count from 0 in each direction by itself. The device gets 0x10, then 0x30 ^ 0x0F =
// 0x3F, then 0x40, as 0x20 is dropped. Its three echoes are numbered 0 to 2 afresh: the first is
// dropped, 0x3F passes, and 0x40 ^ 0x80 arrives as 0xC0.
TEST(SimWireTest, ChosenBytesAreDroppedOrCorruptedInEitherDirection) {
  World world;
  world.device.onByte = Echo;
  WireFaults& faults = world.port.Wire().Faults();
  faults.DropByte(WireDirection::ToDevice, 1);
  faults.CorruptByte(WireDirection::ToDevice, 2, 0x0F);
  faults.DropByte(WireDirection::ToTool, 0);  // the echo of byte 0
  faults.CorruptByte(WireDirection::ToTool, 2, 0x80);  // the echo of byte 3
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  const uint8_t bytes[] = {0x10, 0x20, 0x30, 0x40};
  ASSERT_TRUE(world.port.Write(bytes));
  world.host.Sleep(20);

  EXPECT_EQ(world.device.HeardBytes(), (std::vector<uint8_t>{0x10, 0x3F, 0x40}));
  EXPECT_THAT(ReadAll(world.port), ElementsAre(0x3F, 0xC0));
  // A corrupted byte counts as lost even though it was heard, so one drop and one corruption make
  // 2 in each direction.
  EXPECT_EQ(world.port.Wire().LostBytes(WireDirection::ToDevice), 2u);
  EXPECT_EQ(world.port.Wire().LostBytes(WireDirection::ToTool), 2u);
}

// Sends 200 bytes through a wire with random faults and returns the trace.
std::vector<WireTraceEntry> RunWithRandomFaults(double drop, double corrupt, uint32_t seed) {
  World world;
  world.port.Wire().Faults().SetRandom(WireDirection::ToDevice, drop, corrupt, seed);
  // EXPECT stands here because the ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(world.port.Open("COM1", k9600N));
  std::vector<uint8_t> bytes(200);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_TRUE(world.port.Write(bytes));
  // 200 bytes at 9600 baud take about 208 ms, so the trace is complete before it is copied out of
  // the world that dies here.
  world.host.Sleep(500);
  return world.port.Wire().Trace();
}

// Compares what became of each byte and the value received, but not the times.
bool SameFates(const std::vector<WireTraceEntry>& a, const std::vector<WireTraceEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].fate != b[i].fate || a[i].received != b[i].received) return false;
  }
  return true;
}

TEST(SimWireTest, RandomFaultsFollowTheirProbabilityAndRepeatWithTheSeed) {
  for (const WireTraceEntry& entry : RunWithRandomFaults(1.0, 0.0, 1)) {
    EXPECT_EQ(entry.fate, ByteFate::Dropped);
  }
  for (const WireTraceEntry& entry : RunWithRandomFaults(0.0, 1.0, 1)) {
    EXPECT_EQ(entry.fate, ByteFate::Corrupted);
    EXPECT_NE(entry.received, entry.sent);
  }
  // With both shares at 0.2, some 72 to 80 of the 200 bytes are expected to be faulty. The bounds
  // of 20 and 140 are wide enough to check the order of size without depending on the generator's
  // exact draws.
  const auto first = RunWithRandomFaults(0.2, 0.2, 42);
  std::size_t faulty = 0;
  for (const WireTraceEntry& entry : first) faulty += entry.fate != ByteFate::Delivered;
  EXPECT_GT(faulty, 20u);
  EXPECT_LT(faulty, 140u);
  EXPECT_TRUE(SameFates(first, RunWithRandomFaults(0.2, 0.2, 42)));
  EXPECT_FALSE(SameFates(first, RunWithRandomFaults(0.2, 0.2, 43)));
}

TEST(SimWireTest, UnpluggedLineLeavesThePortGoneUntilPluggedInAndReopened) {
  World world;
  world.device.onByte = Echo;
  SimWire& wire = world.port.Wire();
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  // Byte 1 is heard at 1042 and byte 2 would end at 2084, so it is cut off. The echo of byte 1
  // would end at 2084 too, which is why nothing can be read afterwards.
  wire.UnplugAt(1500);  // the second byte is on the line then
  const uint8_t bytes[] = {1, 2};
  ASSERT_TRUE(world.port.Write(bytes));
  world.host.Sleep(20);

  EXPECT_THAT(world.device.HeardBytes(), ElementsAre(1));
  EXPECT_EQ(wire.Trace().back().fate, ByteFate::Unplugged);
  // Unplugging does not close the port: it stays open but gone, and refuses writes. The failed
  // Open further down is what leaves it closed.
  EXPECT_TRUE(world.port.IsOpen());
  EXPECT_TRUE(world.port.IsGone());
  EXPECT_THAT(ReadAll(world.port), IsEmpty());
  EXPECT_FALSE(world.port.Write(bytes));
  EXPECT_THAT(world.port.ListPorts(), IsEmpty());
  EXPECT_FALSE(world.port.Open("COM1", k9600N));
  EXPECT_FALSE(world.port.IsOpen());

  // The clock stands at 20 ms here, so the line returns halfway through the next sleep. The port
  // has to be opened again before bytes pass.
  wire.ReplugAt(30'000);
  world.host.Sleep(20);
  EXPECT_THAT(world.port.ListPorts(), ElementsAre("COM1"));
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  ASSERT_TRUE(world.port.Write(bytes));
  world.host.Sleep(20);
  EXPECT_THAT(ReadAll(world.port), ElementsAre(1, 2));
}

// The device pulls the plug while handling its first byte at 1042 us, when 0x01 is still on the
// line, so that byte never reaches it.
TEST(SimWireTest, DeviceCanUnplugItself) {
  World world;
  world.device.onByte = [](DeviceLine& line, uint8_t byte) {
    if (byte == 0xDD) line.Unplug();
  };
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  const uint8_t bytes[] = {0xDD, 0x01};
  ASSERT_TRUE(world.port.Write(bytes));
  world.host.Sleep(20);
  EXPECT_THAT(world.device.HeardBytes(), ElementsAre(0xDD));
  EXPECT_TRUE(world.port.IsGone());
  EXPECT_FALSE(world.port.Write(bytes));
}

// A wrong name and a rate of zero each make Open fail and leave the port closed, and neither
// failure stands in the way of a correct Open later.
TEST(SimWireTest, OnlyTheWiresPortOpensAndARateOfZeroIsRefused) {
  World world(k9600N, {.portName = "COM7"});
  EXPECT_THAT(world.port.ListPorts(), ElementsAre("COM7"));
  EXPECT_FALSE(world.port.Open("COM1", k9600N));
  EXPECT_FALSE(world.port.Open("COM7", {0, Parity::None}));
  EXPECT_FALSE(world.port.IsOpen());
  EXPECT_TRUE(world.port.Open("COM7", k9600N));
}

TEST(SimWireTest, RepliesWhileClosedAreLostAndReopeningStartsEmpty) {
  World world;
  const uint8_t reply[] = {9, 9};
  world.device.Line().Send(reply);  // the port is not open yet
  world.host.Sleep(10);
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  EXPECT_THAT(ReadAll(world.port), IsEmpty());
  // Bytes sent to a closed port still go over the wire and into the trace; they are only marked
  // with the reason they were lost.
  EXPECT_EQ(world.port.Wire().Trace().front().fate, ByteFate::PortClosed);

  world.device.Line().Send(reply);
  world.host.Sleep(10);
  ASSERT_TRUE(world.port.Open("COM1", k9600N));  // reopening discards unread input
  EXPECT_THAT(ReadAll(world.port), IsEmpty());
}

// The queue keeps the oldest bytes and turns away the last 10. One second at this rate carries
// 11'520 bytes, so the sleep covers the whole train only while kReceiveQueueBytes + 10 is no more
// than that.
TEST(SimWireTest, AFullReceiveQueueLosesTheExcess) {
  World world({115200, Parity::None});
  ASSERT_TRUE(world.port.Open("COM1", {115200, Parity::None}));
  world.device.Line().Send(std::vector<uint8_t>(SimSerialDevice::kReceiveQueueBytes + 10, 0xAA));
  world.host.Sleep(1000);
  EXPECT_EQ(ReadAll(world.port).size(), SimSerialDevice::kReceiveQueueBytes);
  EXPECT_EQ(world.port.Wire().LostBytes(WireDirection::ToTool), 10u);
  EXPECT_EQ(world.port.Wire().Trace().back().fate, ByteFate::Overflow);
}

// Each pair is DTR, then RTS. The call on the closed port is not remembered, a repeated level
// gives no report, and Close drops both lines in a single report.
TEST(SimWireTest, ModemLinesReachTheDeviceAndDropOnClose) {
  World world;
  world.port.SetDtr(true);  // closed: nothing
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  world.port.SetDtr(true);
  world.port.SetRts(true);
  world.port.SetRts(true);  // no change, no report
  world.port.Close();
  EXPECT_EQ(world.device.modemLines,
            (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {false, false}}));
}

TEST(SimWireTest, TraceGivesTheWireTimeOfAnExchange) {
  World world(k9600N, {.turnaroundUs = 1000});
  world.device.onByte = Echo;
  ASSERT_TRUE(world.port.Open("COM1", k9600N));
  const uint8_t bytes[] = {1, 2};
  ASSERT_TRUE(world.port.Write(bytes));
  world.host.Sleep(20);
  const auto& trace = world.port.Wire().Trace();
  ASSERT_EQ(trace.size(), 4u);
  // The first echo leaves after the turnaround; the second queues behind it.
  EXPECT_EQ(trace[0].direction, WireDirection::ToDevice);
  EXPECT_EQ(trace[0].endUs, 1042u);
  EXPECT_EQ(trace[1].direction, WireDirection::ToDevice);
  EXPECT_EQ(trace[1].endUs, 2084u);
  EXPECT_EQ(trace[2].direction, WireDirection::ToTool);
  EXPECT_EQ(trace[2].startUs, 1042u + 1000);
  EXPECT_EQ(trace[2].endUs, 1042u + 1000 + 1042);
  EXPECT_EQ(trace[3].direction, WireDirection::ToTool);
  EXPECT_EQ(trace[3].endUs, 1042u + 1000 + 2084);
  // The request starts at 0 and the last echo ends at 1042 + 1000 + 2084 = 4126, so the exchange
  // is measured from the first start to the last end, turnaround included.
  EXPECT_EQ(trace.back().endUs - trace.front().startUs, 4126u);
  EXPECT_EQ(world.port.Wire().LastArrivalUs(), 4126u);
}

}  // namespace
}  // namespace isp::sim
