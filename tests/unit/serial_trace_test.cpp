// SPDX-License-Identifier: GPL-2.0-or-later
// The raw link trace: bytes in hex by direction, shared values masked even
// when they come in pieces, and nothing written while it is off.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/serial_trace.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

using test::Contents;

// A port that takes every write and hands out what the test queued.
class ScriptedPort : public SerialDevice {
 public:
  bool Open(const std::string&, SerialSettings) override { return open = true; }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  // Hands over at most out.size() bytes and removes them from the front, so a later read goes on
  // where this one stopped. An empty queue gives 0 at once instead of waiting.
  std::size_t Read(std::span<uint8_t> out) override {
    const std::size_t n = std::min(out.size(), incoming.size());
    std::copy_n(incoming.begin(), n, out.begin());
    incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  bool Write(std::span<const uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return true;
  }
  void SetDtr(bool) override {}
  void SetRts(bool) override {}
  std::vector<std::string> ListPorts() override { return {}; }
  bool open = false;
  std::vector<uint8_t> incoming;
  std::vector<uint8_t> written;
};

// Builds the form the trace uses, lower-case pairs with one space between, so a test can search
// the log for bytes that must not be there: 0x6F gives digits[6] and digits[15], "6f".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

const ByteString kTraceKey = {0x6F, 0x76, 0x34, 0x65, 0x6F, 0x6F, 0x5A, 0x32};

struct TraceFixture {
  test::TempDir dir;
  std::ostringstream warnings;
  LogFile file{dir.path() / "trace.log", kTraceLimit, kTracesKept, warnings};
  ScriptedPort port;
  TracingSerialDevice tracer{port, {kTraceKey}};
  TraceFixture() { tracer.SetFile(&file); }
  std::string Text() {
    tracer.Flush();
    return Contents(dir.path() / "trace.log");
  }
};

TEST(MaskedHex, ReplacesEveryOccurrenceOfASecret) {
  std::vector<uint8_t> bytes = {0x01};
  bytes.insert(bytes.end(), kTraceKey.begin(), kTraceKey.end());
  bytes.push_back(0x02);
  bytes.insert(bytes.end(), kTraceKey.begin(), kTraceKey.end());
  EXPECT_EQ(MaskedHex(bytes, {kTraceKey}), "01 <secret 8 bytes> 02 <secret 8 bytes>");
  EXPECT_EQ(MaskedHex(std::vector<uint8_t>(kTraceKey.begin(), kTraceKey.end() - 1), {kTraceKey}), "6f 76 34 65 6f 6f 5a");
}

TEST(TracingSerialDevice, WritesDirectionAndBytesAndMasksAKeySentInPieces) {
  TraceFixture f;
  f.tracer.SetEnabled(true);
  ASSERT_TRUE(f.tracer.Open("COM1", {}));
  const std::vector<uint8_t> head(kTraceKey.begin(), kTraceKey.begin() + 3);
  const std::vector<uint8_t> tail(kTraceKey.begin() + 3, kTraceKey.end());
  ASSERT_TRUE(f.tracer.Write(head));
  ASSERT_TRUE(f.tracer.Write(tail));
  f.port.incoming = {0x3F, 0x0D};
  std::array<uint8_t, 16> buffer{};
  EXPECT_EQ(f.tracer.Read(buffer), 2u);
  f.tracer.Close();
  EXPECT_EQ(f.port.written, kTraceKey);  // the device still hears the key
  const std::string text = f.Text();
  EXPECT_NE(text.find("open COM1 19200 N81"), std::string::npos) << text;
  EXPECT_NE(text.find("-> <secret 8 bytes>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<- 3f 0d\n"), std::string::npos) << text;
  EXPECT_NE(text.find("close"), std::string::npos) << text;
  EXPECT_EQ(text.find(Hex(head)), std::string::npos) << text;
}

TEST(TracingSerialDevice, ALongStreamIsCutIntoRecordsButNeverThroughASecret) {
  TraceFixture f;
  f.tracer.SetEnabled(true);
  ASSERT_TRUE(f.tracer.Open("COM1", {}));
  // The key straddles every possible cut: write byte by byte.
  std::vector<uint8_t> stream;
  for (int round = 0; round < 8; ++round) {
    stream.insert(stream.end(), 250 + static_cast<std::size_t>(round), 0xAA);
    stream.insert(stream.end(), kTraceKey.begin(), kTraceKey.end());
  }
  for (uint8_t b : stream) ASSERT_TRUE(f.tracer.Write(std::span(&b, 1)));
  const std::string text = f.Text();
  int records = 0;
  int secrets = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    records += line.find(" -> ") != std::string::npos;
    for (auto at = line.find("<secret 8 bytes>"); at != std::string::npos; at = line.find("<secret", at + 1)) ++secrets;
  }
  EXPECT_GT(records, 1);
  EXPECT_EQ(secrets, 8);
  EXPECT_EQ(text.find("6f 76 34"), std::string::npos);
  EXPECT_EQ(text.find("5a 32"), std::string::npos);
}

TEST(TracingSerialDevice, WritesNothingWhileSwitchedOff) {
  TraceFixture f;
  ASSERT_TRUE(f.tracer.Open("COM1", {}));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(f.tracer.Write(bytes));
  f.tracer.SetEnabled(true);
  ASSERT_TRUE(f.tracer.Write(bytes));
  // Only the middle write may be logged, and it must still reach the file although tracing is off
  // again before Text() flushes.
  f.tracer.SetEnabled(false);
  ASSERT_TRUE(f.tracer.Write(bytes));
  const std::string text = f.Text();
  int n = 0;
  for (auto at = text.find("01 02 03"); at != std::string::npos; at = text.find("01 02 03", at + 1)) ++n;
  EXPECT_EQ(n, 1) << text;
  // Forwarding does not depend on the switch: three writes of three bytes each reach the port.
  EXPECT_EQ(f.port.written.size(), 9u);
}

TEST(SecretByteStrings, HoldsTheKeysPhrasesAndBothOrdersOfTheConstants) {
  SharedValues values;
  values.scramblerC1 = 0x11223344;
  values.transmitKey.fill(0x5A);
  values.queryPhrase = "phrase-of-sixteen";
  values.entry[27].key = {1, 2, 3, 4, 5};
  values.entry[27].expectedAnswer = {9, 9};  // too short to mask
  const std::vector<ByteString> secrets = SecretByteStrings(values);
  auto has = [&](const ByteString& s) { return std::find(secrets.begin(), secrets.end(), s) != secrets.end(); };
  EXPECT_TRUE(has({0x44, 0x33, 0x22, 0x11}));
  EXPECT_TRUE(has({0x11, 0x22, 0x33, 0x44}));
  EXPECT_TRUE(has(ByteString(16, 0x5A)));
  EXPECT_TRUE(has(ByteString(values.queryPhrase.begin(), values.queryPhrase.end())));
  EXPECT_TRUE(has({1, 2, 3, 4, 5}));
  EXPECT_FALSE(has({9, 9}));
  // Sizes may stay equal or fall but not rise, so a longer secret comes before a shorter one that
  // may be part of it.
  for (std::size_t i = 1; i < secrets.size(); ++i) EXPECT_GE(secrets[i - 1].size(), secrets[i].size());
}

}  // namespace
}  // namespace isp
