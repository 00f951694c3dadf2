// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "common/shared_values_json.h"
#include "support/file_contents.h"

namespace isp {
namespace {

using nlohmann::json;

const std::string kCommittedPath = ISP_SOURCE_DIR "/config/shared-values.json";

using test::Contents;

const json& CommittedJson() {
  static const json committed = json::parse(Contents(kCommittedPath));
  return committed;
}

// A temporary file that is removed again at the end of the test.
class TempFile {
 public:
  // The random number in the name keeps test processes that run at the same time apart. The file
  // is closed when the constructor ends, so it can be read straight away.
  TempFile(const std::string& name, const std::string& text)
      : path_(std::filesystem::temp_directory_path() /
              (name + "-" + std::to_string(std::random_device{}()) + ".json")) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The rows take in both ends of the key range, 0x0000 and 0xFFF0, and pairs whose version words
// differ only in the top bit, such as 0x0147 and 0x8147.
TEST(BuiltInSharedValuesTest, HoldsTheKnownFingerprintRows) {
  const SharedValues& values = BuiltInSharedValues();
  const FingerprintRow known[] = {
      {0x0000, 0x8201}, {0x8F20, 0x0100}, {0x52CD, 0x8100}, {0xFE77, 0x0147}, {0xFF22, 0x8147},
      {0xCCD8, 0x0959}, {0xEECC, 0x8959}, {0x9BBE, 0xFFFF}, {0xFFF0, 0x8322},
  };
  for (const FingerprintRow& row : known) {
    SCOPED_TRACE(row.fingerprint);
    const FingerprintRow* found = FindFingerprint(values, row.fingerprint);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->versionWord, row.versionWord);
  }
}

// Two checks together prove the table complete: the row count, 2 clocks x 9 x 60 versions + 1
// prototype = 1081, and the set of version words. With 1081 different words in 1081 rows, no word
// can occur twice.
TEST(BuiltInSharedValuesTest, FingerprintTableIsCompleteSortedAndUnique) {
  const std::vector<FingerprintRow>& rows = BuiltInSharedValues().fingerprints;
  ASSERT_EQ(rows.size(), 1081u);
  std::set<uint16_t> words;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      // Strictly less, so one comparison proves both the order and that no key repeats.
      EXPECT_LT(rows[i - 1].fingerprint, rows[i].fingerprint) << "row " << i;
    }
    EXPECT_LE(rows[i].fingerprint, 0xFFF0) << "row " << i;
    words.insert(rows[i].versionWord);
  }
  EXPECT_EQ(rows.back().fingerprint, 0xFFF0);
  // Every X.YZ (X 1..9, YZ 00..59) at both clocks, and the prototype.
  std::set<uint16_t> expected = {0xFFFF};
  for (uint16_t clock : {0x0000, 0x8000}) {
    for (uint16_t x = 1; x <= 9; ++x) {
      for (uint16_t y = 0; y <= 5; ++y) {
        // Shifts bind tighter than the bitwise or, so X = 1, Y = 4, Z = 7 gives 0x0100 | 0x0040 |
        // 0x0007 = 0x0147, and 0x8147 with the other clock.
        for (uint16_t z = 0; z <= 9; ++z) expected.insert(clock | x << 8 | y << 4 | z);
      }
    }
  }
  EXPECT_EQ(words, expected);
}

TEST(BuiltInSharedValuesTest, EqualsTheCommittedFile) {
  const SharedValuesResult parsed = SharedValuesFromJsonText(Contents(kCommittedPath));
  ASSERT_TRUE(parsed.values) << parsed.error;
  EXPECT_TRUE(*parsed.values == BuiltInSharedValues());
  EXPECT_EQ(parsed.values->serviceMarkerText.size(), 9u);
}

TEST(FindFingerprintTest, MissingKeyGivesNull) {
  const SharedValues& values = BuiltInSharedValues();
  EXPECT_EQ(FindFingerprint(values, 0xFFFF), nullptr);  // above every key
  // A key between two rows of the table.
  const auto& rows = values.fingerprints;
  // Finds the first row whose successor is more than one key away. The sum is done as int, so it
  // cannot wrap at 0xFFFF.
  auto gap = std::adjacent_find(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return b.fingerprint > a.fingerprint + 1;
  });
  ASSERT_NE(gap, rows.end());
  EXPECT_EQ(FindFingerprint(values, static_cast<uint16_t>(gap->fingerprint + 1)), nullptr);
  EXPECT_EQ(FindFingerprint(SharedValues{}, 0x0000), nullptr);
}

// Which items are filled depends on the device type: type 7 has a check-byte rule and a 6-byte
// prefix, type 30199 a 16-byte key. A number without entry values gives null, so callers must test
// the pointer.
TEST(FindEntryValuesTest, KnowsTheTypesWithEntryValues) {
  const SharedValues& values = BuiltInSharedValues();
  const EntryValues* type7 = FindEntryValues(values, 7);
  ASSERT_NE(type7, nullptr);
  EXPECT_TRUE(type7->checkByteRule.has_value());
  EXPECT_EQ(type7->entryPrefix.size(), 6u);
  const EntryValues* type30199 = FindEntryValues(values, 30199);
  ASSERT_NE(type30199, nullptr);
  EXPECT_EQ(type30199->key.size(), 16u);
  EXPECT_EQ(FindEntryValues(values, 0), nullptr);
  EXPECT_EQ(FindEntryValues(values, 102), nullptr);  // sends only its entry word
}

// The text is a function so that each spoiled copy is made only when its case runs.
struct MalformedCase {
  const char* name;
  std::function<std::string()> text;
  std::string expected;  // part of the error
};

// The committed file with one change.
std::function<std::string()> Changed(std::function<void(json&)> change) {
  // The change is captured by value because the returned function is called after Changed() has
  // ended. Each call starts from a new copy of the committed values, so cases do not add up.
  return [change] {
    json values = CommittedJson();
    change(values);
    return values.dump();
  };
}

std::function<std::string()> Raw(std::string text) {
  return [text] { return text; };
}

TEST(SharedValuesFromJsonTextTest, RefusesMalformedInputNamingTheField) {
  // Many inputs miss their rule only narrowly. Thirty hex digits make 15 bytes where 16 are due;
  // 28 digits plus 0D44 make 16 bytes but end in CR and 0x44; 0x0160 has Y = 6, one above the
  // limit; 0x8059 has X = 0. A new case should leave everything else valid, so that its own rule
  // is the one that refuses it.
  const std::vector<MalformedCase> cases = {
      {"missing field", Changed([](json& v) { v["scrambler"].erase("c1"); }),
       R"(field "scrambler.c1": missing)"},
      {"missing group", Changed([](json& v) { v.erase("aes"); }), R"(field "aes": missing)"},
      {"group of wrong type", Changed([](json& v) { v["aes"] = "00"; }),
       R"(field "aes": expected an object)"},
      {"number without 0x", Changed([](json& v) { v["scrambler"]["c1"] = "12345678"; }),
       R"(field "scrambler.c1": expected a 32-bit hex number "0x...")"},
      {"number too wide", Changed([](json& v) { v["scrambler"]["c2"] = "0x123456789"; }),
       R"(field "scrambler.c2": expected a 32-bit hex number "0x...")"},
      {"number as JSON number", Changed([](json& v) { v["container"]["keySeed"] = 17; }),
       R"(field "container.keySeed": expected a 32-bit hex number "0x...")"},
      {"16-bit number too wide", Changed([](json& v) { v["hid"]["vendorId"] = "0x12345"; }),
       R"(field "hid.vendorId": expected a 16-bit hex number "0x...")"},
      {"USB vendor ID 0", Changed([](json& v) { v["hid"]["vendorId"] = "0x0000"; }),
       R"(field "hid.vendorId": 0 is no USB vendor ID)"},
      {"USB vendor ID missing", Changed([](json& v) { v["hid"].erase("vendorId"); }),
       R"(field "hid.vendorId": missing)"},
      {"key one byte short",
       Changed([](json& v) { v["aes"]["transmitKey"] = std::string(30, 'A'); }),
       R"(field "aes.transmitKey": expected 16 bytes, got 15)"},
      {"bad hex digit",
       Changed([](json& v) { v["announce"]["announce2Message"] = "0G" + std::string(30, '1'); }),
       R"(field "announce.announce2Message": bad hex digit at character 2)"},
      {"odd hex digit count", Changed([](json& v) { v["service"]["scrambleTable"] = "123"; }),
       R"(field "service.scrambleTable": hex text needs two digits a byte)"},
      {"duplicate fingerprint",
       Changed([](json& v) {
         // Row 12 takes over the key of row 11, and the error names the later of the two, index
         // 12.
         v["fingerprints"][12]["fingerprint"] = v["fingerprints"][11]["fingerprint"];
       }),
       R"(field "fingerprints[12].fingerprint": duplicate fingerprint 0x)"},
      {"fingerprint above 0xFFF0",
       Changed([](json& v) { v["fingerprints"][5]["fingerprint"] = "0xFFF1"; }),
       R"(field "fingerprints[5].fingerprint": 0xFFF1 is above the highest key 0xFFF0)"},
      {"1,080 rows", Changed([](json& v) { v["fingerprints"].erase(3); }),
       R"(field "fingerprints": expected 1081 rows, got 1080)"},
      {"duplicate version word",
       Changed([](json& v) {
         // Here the earlier row takes the word of the later one, yet the error names index 41: the
         // second holder of a word is the one reported, not the row that was changed.
         v["fingerprints"][40]["versionWord"] = v["fingerprints"][41]["versionWord"];
       }),
       R"(field "fingerprints[41].versionWord": duplicate version word 0x)"},
      {"version word with bit 12",
       Changed([](json& v) { v["fingerprints"][3]["versionWord"] = "0x1100"; }),
       R"(field "fingerprints[3].versionWord": 0x1100 is no version word)"},
      {"version digit Y above 5",
       Changed([](json& v) { v["fingerprints"][3]["versionWord"] = "0x0160"; }),
       R"(field "fingerprints[3].versionWord": 0x0160 is no version word)"},
      {"version digit X of 0",
       Changed([](json& v) { v["fingerprints"][3]["versionWord"] = "0x8059"; }),
       R"(field "fingerprints[3].versionWord": 0x8059 is no version word)"},
      {"row field unknown", Changed([](json& v) { v["fingerprints"][7]["note"] = "x"; }),
       R"(field "fingerprints[7].note": unknown field)"},
      {"unknown field", Changed([](json& v) { v["scrambler"]["c3"] = "0x1"; }),
       R"(field "scrambler.c3": unknown field)"},
      {"unknown group", Changed([](json& v) { v["scramblers"] = json::object(); }),
       R"(field "scramblers": unknown field)"},
      {"unknown device type", Changed([](json& v) { v["entry"]["300"] = json::object(); }),
       R"(field "entry.300": unknown field)"},
      {"unknown entry item", Changed([](json& v) { v["entry"]["7"]["key"] = "00"; }),
       R"(field "entry.7.key": unknown field)"},
      {"missing device type", Changed([](json& v) { v["entry"].erase("161"); }),
       R"(field "entry.161": missing)"},
      {"entry key of wrong length", Changed([](json& v) { v["entry"]["12"]["key"] = "414243"; }),
       R"(field "entry.12.key": expected 16 bytes, got 3)"},
      {"entry key not ASCII",
       Changed([](json& v) { v["entry"]["12"]["key"] = std::string(30, '4') + "80"; }),
       R"(field "entry.12.key": expected printable ASCII characters)"},
      {"key without CR LF",
       Changed([](json& v) { v["entry"]["5"]["key"] = std::string(28, '4') + "0D44"; }),
       R"(field "entry.5.key": expected printable ASCII characters ending in CR LF)"},
      {"key without 0xFF fills",
       Changed([](json& v) { v["entry"]["6"]["key"] = std::string(32, '4'); }),
       R"(field "entry.6.key": expected 8 characters, each followed by 0xFF)"},
      {"key with 0xFE where 0xFF belongs",
       Changed([](json& v) { v["entry"]["49"]["key"] = "41FE41FF41FF41FF41FE41FE41FE41FE"; }),
       R"(field "entry.49.key": expected 8 characters, the first four followed by 0xFF)"},
      {"14-byte key without leading 0xFF",
       Changed([](json& v) { v["entry"]["35"]["key"] = std::string(28, '1'); }),
       R"(field "entry.35.key": expected two 0xFF bytes first)"},
      {"relay message not XN",
       Changed([](json& v) { v["entry"]["94"]["relayMessage"] = "5858000401AA0000"; }),
       R"(field "entry.94.relayMessage": expected an XN frame beginning with "XN")"},
      {"relay message with a broken check",
       Changed([](json& v) {
         std::string frame = v["entry"]["94"]["relayMessage"];
         // Swaps only the last hex digit, for '1' if it was '0' and for '0' otherwise, so it is
         // sure to differ. The text stays valid hex of the same length, and only the check can
         // fail.
         frame.back() = frame.back() == '0' ? '1' : '0';
         v["entry"]["94"]["relayMessage"] = frame;
       }),
       R"(field "entry.94.relayMessage": the XN frame's check bytes do not match)"},
      {"wrong rule kind", Changed([](json& v) { v["serialWrite"]["rule"] = "xor-add"; }),
       R"(field "serialWrite.rule": expected "xor-add-rotate")"},
      {"rotation out of range", Changed([](json& v) { v["optionRegsCheck"]["rotate"] = 0; }),
       R"(field "optionRegsCheck.rotate": expected a whole number from 1 to 31)"},
      {"check-byte range reversed",
       Changed([](json& v) {
         // The lower limit for last follows first: with first = 5 the allowed range is 5 to 7, and
         // 4 falls below it.
         v["entry"]["7"]["checkByteRule"]["first"] = 5;
         v["entry"]["7"]["checkByteRule"]["last"] = 4;
       }),
       R"(field "entry.7.checkByteRule.last": expected a whole number from 5 to 7)"},
      {"service text of 8 bytes",
       Changed([](json& v) { v["serviceMarker"]["text"] = "12345678"; }),
       R"(field "serviceMarker.text": expected a text of exactly 9 bytes, got 8)"},
      {"phrase one character short",
       Changed([](json& v) { v["service"]["queryPhrase"] = std::string(15, 'q'); }),
       R"(field "service.queryPhrase": expected a text of exactly 16 bytes, got 15)"},
      {"public service address", Changed([](json& v) { v["service"]["address"] = "8.8.8.8"; }),
       R"(field "service.address": expected a loopback or private IPv4 address)"},
      {"service address out of range",
       Changed([](json& v) { v["service"]["address"] = "10.0.0.256"; }),
       R"(field "service.address": expected a loopback or private IPv4 address)"},
      {"service address outside 172.16-31",
       Changed([](json& v) { v["service"]["address"] = "172.32.0.1"; }),
       R"(field "service.address": expected a loopback or private IPv4 address)"},
      {"service address cut short",
       Changed([](json& v) { v["service"]["address"] = "192.168.1"; }),
       R"(field "service.address": expected a loopback or private IPv4 address)"},
      {"key given twice",
       [] {
         // A json object holds a key only once, so the repeat has to be put into the text. dump()
         // without an indent writes no spaces, which is why the search for the key with its colon
         // finds it.
         std::string text = CommittedJson().dump();
         const std::string key = R"("c1":)";
         text.replace(text.find(key), key.size(), R"("c1":"0x00000001","c1":)");
         return text;
       },
       R"(field "scrambler.c1": appears twice)"},
      {"not JSON", Raw(R"({"container": )"), "shared values: not valid JSON: "},
      {"empty text", Raw(""), "shared values: not valid JSON: "},
      {"top level not an object", Raw("[]"), "shared values: expected a JSON object at the top"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedValuesResult result = SharedValuesFromJsonText(c.text());
    EXPECT_FALSE(result.values.has_value());
    EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
  }
}

// The permission service's values are secrets shared with the service: a file
// without one is refused by the field's name, and the error never holds a value.
TEST(SharedValuesFromJsonTextTest, RefusesServiceValuesMissingOrOutOfRangeWithoutShowingThem) {
  const json committed = CommittedJson();
  // Kept by hand: a field added to the service group is covered here only once it is listed.
  const std::vector<std::string> fields = {"address", "port", "queryPhrase", "identificationPhrase",
                                           "releasePhrase", "answerPhrase", "messageCheckSeed",
                                           "scrambleTable"};
  const auto noValueIn = [&](const std::string& error) {
    for (const std::string& field : fields) {
      const json& value = committed["service"][field];
      // Only text values are looked for in the error; the port is a number and is passed over.
      if (value.is_string()) {
        EXPECT_EQ(error.find(value.get<std::string>()), std::string::npos) << field;
      }
    }
  };
  for (const std::string& field : fields) {
    SCOPED_TRACE(field);
    json changed = committed;
    changed["service"].erase(field);
    const SharedValuesResult result = SharedValuesFromJsonText(changed.dump());
    EXPECT_FALSE(result.values.has_value());
    EXPECT_NE(result.error.find("field \"service." + field + "\": missing"), std::string::npos) << result.error;
    noValueIn(result.error);
  }
  // 0 and 65536 lie just outside the range on either side; the text "60789" holds a good port but
  // has the wrong JSON type; -1 must not turn into a large unsigned number.
  for (const json& port : {json(0), json(65536), json("60789"), json(-1)}) {
    json changed = committed;
    changed["service"]["port"] = port;
    const SharedValuesResult result = SharedValuesFromJsonText(changed.dump());
    EXPECT_FALSE(result.values.has_value()) << port;
    EXPECT_NE(result.error.find(R"(field "service.port": expected a whole number from 1 to 65535)"),
              std::string::npos)
        << result.error;
    noValueIn(result.error);
  }
}

TEST(BuiltInSharedValuesTest, DefaultServiceEndpointIsThisStation) {
  EXPECT_EQ(BuiltInSharedValues().serviceAddress, "127.0.0.1");
  EXPECT_EQ(BuiltInSharedValues().servicePort, 60789);
}

TEST(SharedValuesFromJsonTextTest, TakesRowsInAnyOrderAndSortsThem) {
  json values = CommittedJson();
  std::reverse(values["fingerprints"].begin(), values["fingerprints"].end());
  const SharedValuesResult result = SharedValuesFromJsonText(values.dump());
  ASSERT_TRUE(result.values) << result.error;
  // Compared row by row in order, so the parser must have sorted the reversed rows by key, as the
  // built-in table is.
  EXPECT_TRUE(result.values->fingerprints == BuiltInSharedValues().fingerprints);
}

TEST(ResolveSharedValuesTest, NoReplacementGivesTheBuiltInTable) {
  // Null and an empty path both mean that no replacement was named. The cast gives both elements
  // the type const char*; with a bare nullptr the list's type could not be deduced.
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    const SharedValuesResult result = ResolveSharedValues(path);
    ASSERT_TRUE(result.values) << result.error;
    EXPECT_TRUE(*result.values == BuiltInSharedValues());
  }
}

TEST(ResolveSharedValuesTest, MissingFileIsAnErrorNamingIt) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "no-such-dir-isp" / "values.json").string();
  // A path that was named but cannot be read is an error; the built-in table does not step in.
  const SharedValuesResult result = ResolveSharedValues(path.c_str());
  EXPECT_FALSE(result.values.has_value());
  EXPECT_NE(result.error.find("\"" + path + "\""), std::string::npos) << result.error;
}

TEST(ResolveSharedValuesTest, ReplacementFileIsUsedWhole) {
  json changed = CommittedJson();
  changed["scrambler"]["c1"] = "0x13579BDF";
  const TempFile file("isp-values-replacement", changed.dump(2));

  const SharedValuesResult result = ResolveSharedValues(file.Path().c_str());

  ASSERT_TRUE(result.values) << result.error;
  // Everything but c1 equals the built-in table, so comparing the whole struct shows that the one
  // change was taken and nothing else moved.
  SharedValues expected = BuiltInSharedValues();
  expected.scramblerC1 = 0x13579BDF;
  EXPECT_TRUE(*result.values == expected);
}

TEST(ResolveSharedValuesTest, FaultyReplacementFileIsRefusedWhole) {
  json changed = CommittedJson();
  changed["scrambler"]["c1"] = "0x13579BDF";  // valid, but the file as a whole is not
  // Leaves 1080 rows. The good c1 must not be taken over on its own: no values come back at all,
  // and the error names both the file and the field.
  changed["fingerprints"].erase(0);
  const TempFile file("isp-values-faulty", changed.dump(2));

  const SharedValuesResult result = ResolveSharedValues(file.Path().c_str());

  EXPECT_FALSE(result.values.has_value());
  EXPECT_NE(result.error.find(file.Path()), std::string::npos) << result.error;
  EXPECT_NE(result.error.find(R"(field "fingerprints": expected 1081 rows)"), std::string::npos)
      << result.error;
}

// The four numbers are the xor mask, the addend, the left rotation in bits and the count of
// rounds. The bit rotated out at the top comes back in at the bottom, which is why 0x80000001
// becomes 0x00000003 and not 0x00000002.
TEST(WordTransformTest, XorsAddsAndRotatesEachRound) {
  // Round 1: 0x80000000 + 1 = 0x80000001, rotated 0x00000003; round 2: 4, rotated 8.
  EXPECT_EQ(ApplyWordTransform(WordTransform{0, 1, 1, 2}, 0x80000000u), 8u);
  // NOT 0x12345678 = 0xEDCBA987, rotated by four bits.
  EXPECT_EQ(ApplyWordTransform(WordTransform{0xFFFFFFFFu, 0, 4, 1}, 0x12345678u), 0xDCBA987Eu);
  // With zero rounds the word comes back as it was, whatever the other numbers say.
  EXPECT_EQ(ApplyWordTransform(WordTransform{0xFFFFFFFFu, 0, 4, 0}, 0x12345678u), 0x12345678u);
}

// The four numbers are the start value, a constant added at each step, and the first and last
// index, both included. For every byte in the range the running value is rotated left by one bit,
// then the byte and the constant are added.
TEST(CheckByteRuleTest, CoversOnlyItsRange) {
  const std::vector<uint8_t> bytes = {0xAA, 0x01, 0x02, 0xBB};
  // 0x80 -> rol 0x01 + 0x01 + 1 = 0x03 -> rol 0x06 + 0x02 + 1 = 0x09.
  EXPECT_EQ(ComputeCheckByte(CheckByteRule{0x80, 0x01, 1, 2}, bytes), 0x09);
  // A range past the end stops at the last byte there is.
  EXPECT_EQ(ComputeCheckByte(CheckByteRule{0x00, 0x00, 0, 7}, std::vector<uint8_t>{1, 2}), 0x04);
  // No byte means no step, so the start value comes back unchanged. In the case above, two bytes
  // with start and constant 0 give 0 + 1 = 1, rotated 2, + 2 = 4.
  EXPECT_EQ(ComputeCheckByte(CheckByteRule{0x5C, 0x11, 0, 7}, std::vector<uint8_t>{}), 0x5C);
}

TEST(ChallengeTransformTest, KnownAnswers) {
  // Computed from the rule as config/README.md states it.
  EXPECT_EQ(ApplyChallengeTransform(ChallengeTransform{0x00, 0x00}, {}),
            (std::array<uint8_t, 8>{0x3C, 0xB5, 0x9F, 0xCC, 0xA7, 0x72, 0xBB, 0x58}));
  // A second pair of constants and a full eight-byte input, seven digits and a CR, so that both
  // the constants and the input take part in the answer.
  EXPECT_EQ(ApplyChallengeTransform(ChallengeTransform{0x5A, 0xC3},
                                    {'1', '2', '3', '4', '5', '6', '7', '\r'}),
            (std::array<uint8_t, 8>{0xA7, 0x03, 0x23, 0x24, 0x71, 0xE8, 0xFB, 0xB4}));
}

}  // namespace
}  // namespace isp
