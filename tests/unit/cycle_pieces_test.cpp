// SPDX-License-Identifier: GPL-2.0-or-later
// The cycle's pure pieces: identification replies, the region parameter,
// the serial record and the "SetSN=" parameter, the floors, and the sets.

#include <gtest/gtest.h>

#include "cycle/cycle_sets.h"
#include "cycle/identify.h"
#include "cycle/region_checks.h"
#include "cycle/serial_number.h"
#include "devices/device_types.h"

namespace isp {
namespace {

// Appends the sum of all bytes modulo 256, the check byte a reply ends with. For "v1.06" the bytes
// add up to 315, so 59 (0x3B) is appended.
std::string WithSum(std::string body) {
  uint8_t sum = 0;
  for (char c : body) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return body + static_cast<char>(sum);
}

struct IdentificationCase {
  const char* name;
  std::string reply;
  uint16_t deviceType;
  bool complete;
  bool good;
};

TEST(IdentificationReply, CompleteAndGoodAsTheFormsSay) {
  const IdentificationCase cases[] = {
      {"v reply", WithSum("v1.06"), 27, true, true},
      {"W reply", WithSum("W1.06\x1B"), 27, true, true},
      {"Y reply", WithSum(std::string("Y5.00\x00\x1B", 7)), 27, true, true},
      {"digits where digits belong", WithSum("Yx.06AB"), 27, true, false},
      {"too short is not complete", "Y1.0", 27, false, false},
      {"V reply checks its complements", std::string("V1.07\x00\x1B\x5A\xC3\xA5\x3C", 11), 27, true, true},
      {"V reply with a broken complement", std::string("V1.07\x00\x1B\x5A\xC3\xA5\x3D", 11), 27, true, false},
  };
  for (const IdentificationCase& c : cases) {
    std::string reply = c.reply;
    const ReplyVerdict verdict = JudgeIdentificationReply(reply, c.deviceType);
    EXPECT_EQ(verdict.complete, c.complete) << c.name;
    EXPECT_EQ(verdict.good, c.good) << c.name;
  }
  std::string wrongCheck = WithSum("W1.06\x1B");
  wrongCheck.back() = static_cast<char>(wrongCheck.back() + 1);
  const ReplyVerdict verdict = JudgeIdentificationReply(wrongCheck, 27);
  EXPECT_TRUE(verdict.complete);
  EXPECT_FALSE(verdict.good);
}

TEST(IdentificationReply, OldModuleAnswerIsGoodAndMarked) {
  // The check byte fits the original text: 0x31 + 0x30 + 0x33 = 0x94. It stays as it was when the
  // first character is replaced, so the rewritten reply no longer adds up.
  std::string reply = "103\x94";
  const ReplyVerdict verdict = JudgeIdentificationReply(reply, 27);
  EXPECT_TRUE(verdict.good);
  EXPECT_EQ(reply, "-03\x94");
}

TEST(RegionParameter, TakesTheLongAndShortFormsOnly) {
  EXPECT_EQ(RegionParameter({"3", "REG=W="}), (std::array<uint8_t, 8>{1, 0, 0, 0, 0, 0, 0, 0}));
  // Sixteen hex digits become eight bytes in the order written, without swapping.
  EXPECT_EQ(RegionParameter({"REG=00000000F8FF7F00="}),
            (std::array<uint8_t, 8>{0, 0, 0, 0, 0xF8, 0xFF, 0x7F, 0}));
  EXPECT_FALSE(RegionParameter({"REG=00000000f8ff7f00="}));  // lower case is no parameter
  EXPECT_FALSE(RegionParameter({"REG=0100000000000000"}));   // no closing "="
  EXPECT_FALSE(RegionParameter({"REG=X="}));
  EXPECT_FALSE(RegionParameter({"REG=01000000000000000="}));
  std::string original;
  RegionParameter({"AUTO", "REG=B="}, &original);
  EXPECT_EQ(original, "REG=B=");
}

TEST(SerialNumber, ParsesTheRecordAndBuildsTheWrite) {
  // The serial is six hex digits, 0x011170 = 70000, followed by its complement to 0xFFFFFF and an
  // eight-digit key.
  const std::optional<SerialRecord> record = ParseSerialRecord("#+011170FEEE8F0A1B2C3D\r");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->serial, 70000u);
  EXPECT_EQ(record->complement, 0xFEEE8Fu);
  EXPECT_EQ(record->key, 0x0A1B2C3Du);
  EXPECT_FALSE(ParseSerialRecord("#+011170FEEE8F0A1B2C3G\r"));
  EXPECT_FALSE(ParseSerialRecord("#-011170FEEE8F0A1B2C3D\r"));
  EXPECT_FALSE(ParseSerialRecord("#+011170FEEE8F0A1B2C3D\n"));
  EXPECT_EQ(SerialWriteCommand(70000, 0xDEADBEEF), "#!011170FEEE8FDEADBEEF\r");
}

TEST(SerialNumber, SetSerialParameterAcceptsOnlyAValidNumber) {
  EXPECT_EQ(SetSerialParameter("SetSN=70000"), 70000u);
  EXPECT_EQ(SetSerialParameter("SetSN=1048575"), 0xFFFFFu);
  // Zero and 1048576 lie just outside the accepted range of 20 bits. The last number does not fit
  // 64 bits either and must be refused, not wrapped.
  for (const char* bad : {"SetSN", "SetSN=", "SetSN=0", "SetSN=1048576", "SetSN=12a", "SetSN=-5",
                          "SetSN= 5", "setsn=5", "SetSN=99999999999999999999"}) {
    EXPECT_FALSE(SetSerialParameter(bad)) << bad;
  }
}

TEST(CycleTables, FloorsVersionTextAndRoutes) {
  EXPECT_EQ(DowngradeFloor(104), "6.15");
  EXPECT_EQ(DowngradeFloor(205), "2.04");
  EXPECT_FALSE(DowngradeFloor(27));
  EXPECT_EQ(ModuleVersionText("512"), "5.12");
  EXPECT_TRUE(TraitsFor(135).Has(kReruns));
  EXPECT_FALSE(TraitsFor(137).Has(kReruns));
  EXPECT_TRUE(TraitsFor(253).Has(kReportsType));
  EXPECT_FALSE(TraitsFor(254).Has(kReportsType));
  EXPECT_TRUE(IsSelfRestart(199));
  // The whole number counts: ending in the digits 199 is not enough.
  EXPECT_FALSE(IsSelfRestart(30199));
}

}  // namespace
}  // namespace isp
