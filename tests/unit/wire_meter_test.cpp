// SPDX-License-Identifier: GPL-2.0-or-later
// The port as the progress line sees it: the bytes of both ways counted, and
// each open that succeeds told with its rate.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/wire_meter.h"
#include "support/fake_link.h"

namespace isp {
namespace {

TEST(WireMeter, CountsBothWaysAndTellsTheRateOfEachOpen) {
  test::ManualClockHost host;
  test::FakeSerial serial(host);
  serial.refusedPorts = {"COM2"};
  WireMeter meter(serial);
  std::vector<uint32_t> rates;
  meter.SetRateListener([&](const SerialSettings& settings) { rates.push_back(settings.baud); });

  EXPECT_FALSE(meter.Open("COM2", SerialSettings{9600, Parity::None}));
  ASSERT_TRUE(meter.Open("COM1", SerialSettings{4800, Parity::None}));
  const std::array<uint8_t, 5> command{1, 2, 3, 4, 5};
  EXPECT_TRUE(meter.Write(command));
  serial.Feed(std::vector<uint8_t>{0x2B, 0x3F, 0x2B});
  std::array<uint8_t, 2> reply{};
  EXPECT_EQ(meter.Read(reply), 2u);
  EXPECT_EQ(meter.Read(reply), 1u);
  EXPECT_EQ(meter.Bytes(), 8u);
  meter.Close();
  EXPECT_FALSE(meter.Write(command)) << "a closed port writes nothing";
  EXPECT_EQ(meter.Bytes(), 8u);
  EXPECT_EQ(rates, (std::vector<uint32_t>{4800})) << "the refused port told no rate";
}

}  // namespace
}  // namespace isp
