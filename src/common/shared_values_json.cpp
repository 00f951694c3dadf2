// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/shared_values_json.h"

#include "common/settings_file.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace isp {

namespace {

using nlohmann::json;

// The file must have exactly this many fingerprint rows, so a change in the table's size needs a
// change here too.
constexpr size_t kFingerprintRows = 1081;
constexpr uint16_t kHighestFingerprint = 0xFFF0;
constexpr uint16_t kPrototypeWord = 0xFFFF;
constexpr size_t kPhraseLengths[] = {16, 17, 16, 12};  // query, identification, release, answer
constexpr size_t kServiceMarkerLength = 9;
// Limits the type 7 rule's first and last to 0..7, so both indices stay within those 8 bytes.
constexpr unsigned kType7CheckedBytes = 8;  // 6-byte prefix and the entry word

// Thrown inside this file only; ParseValues turns it into the result's error.
struct ValuesError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw ValuesError{"field \"" + path + "\": " + what};
}

// The digit count is a minimum width, filled with leading zeros: 0x2A with 4 digits becomes
// "0x002A".
std::string HexNumberText(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digit limit is what keeps the value within its width: for 16 bits at most 4 digits pass, so
// "0x1A2B" is read and "0x00001" is refused for its fifth digit. At least one digit must follow
// the prefix.
std::optional<uint32_t> ParseHexNumber(const std::string& text, int bits) {
  const size_t maxDigits = static_cast<size_t>(bits / 4);
  if (text.size() < 3 || text.size() > 2 + maxDigits || text[0] != '0' ||
      (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// Empty text gives zero bytes here; ObjectReader::Bytes applies the length limits afterwards.
ByteString ParseHexBytes(const json& value, const std::string& path) {
  if (!value.is_string()) Fail(path, "expected bytes as hex text \"0A1B...\"");
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() % 2 != 0) Fail(path, "hex text needs two digits a byte; got an odd count");
  ByteString bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]);
    const int low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) {
      // Positions in the message count from 1: in "0G" the bad digit is the low one, at i + 2 = 2.
      Fail(path, "bad hex digit at character " + std::to_string(high < 0 ? i + 1 : i + 2));
    }
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

bool Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// Reads the fields of one JSON object. Every field must be asked for, so a
// field that nothing reads (a typo, a leftover) refuses the whole file.
class ObjectReader {
 public:
  // The reader keeps a reference and not a copy, so the JSON value must outlive it. A value that
  // is no object fails here, before a field lookup can be tried on it.
  ObjectReader(const json& object, std::string path) : object_(object), path_(std::move(path)) {
    if (!object_.is_object()) Fail(path_, "expected an object");
  }

  // The top reader has an empty path, so its fields show as "aes", while those of a section show
  // as "aes.transmitKey".
  std::string PathOf(const std::string& key) const {
    return path_.empty() ? key : path_ + "." + key;
  }

  // The other getters all fetch their value through here, which is how a field gets the mark that
  // Finish looks for.
  const json& Field(const std::string& key) {
    auto it = object_.find(key);
    if (it == object_.end()) Fail(PathOf(key), "missing");
    used_.insert(key);
    return *it;
  }

  uint32_t Number(const std::string& key, int bits) {
    const json& value = Field(key);
    std::optional<uint32_t> number;
    // A JSON number leaves the optional empty, just as bad hex text does, so both end in the same
    // message.
    if (value.is_string()) number = ParseHexNumber(value.get_ref<const std::string&>(), bits);
    if (!number) {
      Fail(PathOf(key), "expected a " + std::to_string(bits) + "-bit hex number \"0x...\"");
    }
    return *number;
  }

  unsigned Count(const std::string& key, unsigned min, unsigned max) {
    const json& value = Field(key);
    // The comparison is made in 64 bits before the value is narrowed, so 4294967297 is refused and
    // not cut to 1. Negative and fractional numbers are not unsigned to the library and fail the
    // first test.
    if (!value.is_number_unsigned() || value.get<uint64_t>() < min ||
        value.get<uint64_t>() > max) {
      Fail(PathOf(key), "expected a whole number from " + std::to_string(min) + " to " +
                            std::to_string(max));
    }
    return value.get<unsigned>();
  }

  ByteString Bytes(const std::string& key, size_t minLength, size_t maxLength) {
    ByteString bytes = ParseHexBytes(Field(key), PathOf(key));
    if (bytes.size() < minLength || bytes.size() > maxLength) {
      const std::string wanted = minLength == maxLength
                                     ? std::to_string(minLength)
                                     : std::to_string(minLength) + " to " +
                                           std::to_string(maxLength);
      Fail(PathOf(key), "expected " + wanted + " bytes, got " + std::to_string(bytes.size()));
    }
    return bytes;
  }

  template <size_t N>
  std::array<uint8_t, N> FixedBytes(const std::string& key) {
    // Equal limits make Bytes refuse every other length, so the copy below fills the array
    // exactly.
    const ByteString bytes = Bytes(key, N, N);
    std::array<uint8_t, N> array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
  }

  // A JSON string of exactly `length` bytes; printable ASCII only if asked.
  std::string Text(const std::string& key, size_t length, bool printableOnly) {
    const json& value = Field(key);
    if (!value.is_string()) Fail(PathOf(key), "expected a text");
    const std::string& text = value.get_ref<const std::string&>();
    if (printableOnly &&
        !std::all_of(text.begin(), text.end(), [](char c) { return Printable(c); })) {
      Fail(PathOf(key), "expected printable ASCII characters only");
    }
    // The size counts bytes, not characters: without printableOnly, a character that takes two
    // bytes in UTF-8 counts twice towards the length.
    if (text.size() != length) {
      Fail(PathOf(key), "expected a text of exactly " + std::to_string(length) + " bytes, got " +
                            std::to_string(text.size()));
    }
    return text;
  }

  // Ties the parameters to the one algorithm that the code implements; a file that names another
  // rule is refused, not misread.
  void Rule(const std::string& kind) {
    const json& value = Field("rule");
    if (!value.is_string() || value.get_ref<const std::string&>() != kind) {
      Fail(PathOf("rule"), "expected \"" + kind + "\"");
    }
  }

  // Call this after the last field has been read. Called earlier, it would report the fields still
  // to come as unknown; left out, it would let a misspelt field pass unnoticed.
  void Finish() const {
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      if (used_.count(it.key()) == 0) Fail(PathOf(it.key()), "unknown field");
    }
  }

 private:
  const json& object_;
  std::string path_;
  std::set<std::string> used_;
};

// Notes the first key that occurs twice in one object; the JSON library
// itself would silently keep the last one.
class DuplicateKeyFinder {
 public:
  std::optional<std::string> duplicate;

  // The parser calls this in the order of the text. Returning true keeps the element in the tree,
  // so a duplicate does not stop parsing and is judged only afterwards.
  bool Event(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        frames_.push_back(Frame{false, 0, {}, {}});
        break;
      case json::parse_event_t::array_start:
        frames_.push_back(Frame{true, 0, {}, {}});
        break;
      case json::parse_event_t::key: {
        Frame& top = frames_.back();
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second && !duplicate) duplicate = CurrentPath();
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The closed container is itself an element of its parent, so its own frame must go before
        // the parent's index moves on.
        frames_.pop_back();
        ElementDone();
        break;
      case json::parse_event_t::value:
        ElementDone();
        break;
    }
    return true;
  }

 private:
  // One object or array that is still open. Arrays use the index, objects the key and the key set;
  // each object has its own set, so the same key in two objects is no duplicate.
  struct Frame {
    bool isArray;
    size_t index;
    std::string key;
    std::set<std::string> keys;
  };

  // Moving on after each element keeps the index, which starts at 0, on the element being read.
  void ElementDone() {
    if (!frames_.empty() && frames_.back().isArray) ++frames_.back().index;
  }

  // If the second fingerprint row repeats its key "versionWord", the three open frames give
  // "fingerprints[1].versionWord".
  std::string CurrentPath() const {
    std::string path;
    for (const Frame& frame : frames_) {
      if (frame.isArray) {
        path += "[" + std::to_string(frame.index) + "]";
      } else {
        path += (path.empty() ? "" : ".") + frame.key;
      }
    }
    return path;
  }

  std::vector<Frame> frames_;
};

// Forms of the entry values, as the device types' routes describe them. The
// values are data; their lengths and shapes are fixed by the routes.
enum class Form {
  AnyBytes,
  Ascii,               // printable ASCII characters
  AsciiCrLf,           // printable ASCII characters, then CR LF
  CharsFF,             // 8 characters, each followed by 0xFF
  CharsFFThenFE,       // 8 characters, the first four followed by 0xFF, the last four by 0xFE
  CharsFFOrFE,         // 8 characters, each followed by 0xFF or 0xFE
  TwoFFFirst,          // two 0xFF bytes, then the rest
  XnFrame,             // a whole XN frame: "XN", length, F, message, check
  CheckByteRule,       // "rotate-add" rule object
  ChallengeTransform,  // "swap-add-complement" rule object
};

// One row states that the listed types carry this item, with what length and in what form. A type
// with several items appears in several rows, and both length limits are inclusive.
struct EntryForm {
  std::vector<uint16_t> types;
  const char* item;
  ByteString EntryValues::*member;  // null for the rule objects
  size_t minLength;
  size_t maxLength;
  Form form;
};

// ReadEntry demands every type and item listed here, so a new row makes its item compulsory in the
// file. The table is built once, on first use, and stays unchanged, which lets ReadEntry keep
// pointers to its rows.
const std::vector<EntryForm>& EntryForms() {
  using E = EntryValues;
  static const std::vector<EntryForm> forms = {
      {{1, 3, 8, 11, 12, 13, 17, 18, 25, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 40, 41, 42, 58,
        61, 63, 64},
       "key", &E::key, 16, 16, Form::Ascii},
      {{5}, "key", &E::key, 16, 16, Form::AsciiCrLf},
      {{6, 9, 19, 21, 22, 23, 52, 56, 57, 65, 66, 104, 254, 255},
       "key", &E::key, 16, 16, Form::CharsFF},
      {{49, 92}, "key", &E::key, 16, 16, Form::CharsFFThenFE},
      {{90, 93, 112, 126, 132, 143, 149, 30199}, "key", &E::key, 16, 16, Form::CharsFFOrFE},
      {{35, 103, 127}, "key", &E::key, 14, 14, Form::TwoFFFirst},
      {{24, 86}, "key", &E::key, 2, 2, Form::AnyBytes},
      {{26, 160}, "key", &E::key, 16, 16, Form::AnyBytes},
      {{47, 48}, "key", &E::key, 15, 15, Form::Ascii},
      {{46, 99, 131, 144, 154}, "key", &E::key, 18, 18, Form::AnyBytes},
      {{19}, "keyB", &E::keyB, 16, 16, Form::Ascii},
      {{10, 135, 140}, "entryMessage", &E::entryMessage, 7, 7, Form::AnyBytes},
      {{43, 87, 96, 98, 130}, "entryMessage", &E::entryMessage, 13, 13, Form::XnFrame},
      {{50, 62, 116}, "entryMessage", &E::entryMessage, 16, 16, Form::AnyBytes},
      {{137}, "entryMessage", &E::entryMessage, 18, 18, Form::AnyBytes},
      {{157, 158}, "entryMessage", &E::entryMessage, 12, 12, Form::AnyBytes},
      {{161}, "entryMessage", &E::entryMessage, 4, 4, Form::AnyBytes},
      {{135, 140}, "fastEntryMessage", &E::fastEntryMessage, 16, 16, Form::AnyBytes},
      {{94}, "relayMessage", &E::relayMessage, 8, 8, Form::XnFrame},
      {{95, 129}, "relayMessage", &E::relayMessage, 9, 9, Form::XnFrame},
      {{91, 94, 113, 128, 133}, "entrySequence", &E::entrySequence, 5, 5, Form::AnyBytes},
      {{76, 77, 78, 79, 111, 119, 120, 121, 122, 124, 125, 136, 150},
       "entrySequence", &E::entrySequence, 6, 6, Form::AnyBytes},
      {{105}, "ispRequest", &E::ispRequest, 1, 1, Form::AnyBytes},
      {{262}, "ispRequest", &E::ispRequest, 4, 4, Form::AnyBytes},
      {{7}, "wakeRequest", &E::wakeRequest, 1, 16, Form::AnyBytes},
      {{7}, "expectedAnswer", &E::expectedAnswer, 1, 16, Form::AnyBytes},
      {{7}, "entryPrefix", &E::entryPrefix, 6, 6, Form::AnyBytes},
      {{7}, "checkByteRule", nullptr, 0, 0, Form::CheckByteRule},
      {{53, 54, 55, 95, 129}, "challengeTransform", nullptr, 0, 0, Form::ChallengeTransform},
  };
  return forms;
}

// Returns what is wrong, or empty text for a good frame. The minimum of 7 bytes covers the header,
// F and the check, and keeps the indexing below in range.
std::string XnFrameProblem(const ByteString& bytes) {
  if (bytes.size() < 7 || bytes[0] != 'X' || bytes[1] != 'N') {
    return "expected an XN frame beginning with \"XN\"";
  }
  // The length field is big-endian and leaves out the 4 bytes up to its own end: a 13-byte frame
  // must hold 9.
  if (static_cast<size_t>(bytes[2] << 8 | bytes[3]) != bytes.size() - 4) {
    return "the XN frame's length field does not match its size";
  }
  uint16_t check = 0;
  // The sum runs from the byte after the length to the last one before the check: positions 4 to
  // 10 of 13.
  for (size_t i = 4; i + 2 < bytes.size(); ++i) {
    // The cast keeps the sum at 16 bits, so that the rotation brings bit 15 round to bit 0: 0x8000
    // plus byte 0x01 is 0x8001, which becomes 0x0003.
    check = std::rotl(static_cast<uint16_t>(check + bytes[i]), 1);
  }
  check = static_cast<uint16_t>(~check);
  if (bytes[bytes.size() - 2] != check >> 8 || bytes[bytes.size() - 1] != (check & 0xFF)) {
    return "the XN frame's check bytes do not match";
  }
  return {};
}

// Whether each character (even position) is printable and each byte after it
// one of the fills that the form allows for that character.
bool CharactersFollowedBy(const ByteString& bytes, std::function<bool(size_t, uint8_t)> fillOk) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (!Printable(bytes[i]) || !fillOk(i / 2, bytes[i + 1])) return false;
  }
  return true;
}

// What is wrong with bytes of a given form, or empty.
std::string FormProblem(Form form, const ByteString& bytes) {
  const auto allPrintable = [](auto begin, auto end) { return std::all_of(begin, end, Printable); };
  switch (form) {
    case Form::Ascii:
      return allPrintable(bytes.begin(), bytes.end()) ? "" : "expected printable ASCII characters";
    case Form::AsciiCrLf:
      // The size is tested first, so that end() - 2 cannot fall before the beginning.
      return bytes.size() >= 2 && allPrintable(bytes.begin(), bytes.end() - 2) &&
                     bytes[bytes.size() - 2] == '\r' && bytes.back() == '\n'
                 ? ""
                 : "expected printable ASCII characters ending in CR LF";
    case Form::CharsFF:
      return CharactersFollowedBy(bytes, [](size_t, uint8_t fill) { return fill == 0xFF; })
                 ? ""
                 : "expected 8 characters, each followed by 0xFF";
    case Form::CharsFFThenFE:
      return CharactersFollowedBy(
                 bytes, [](size_t n, uint8_t fill) { return fill == (n < 4 ? 0xFF : 0xFE); })
                 ? ""
                 : "expected 8 characters, the first four followed by 0xFF, the last four by 0xFE";
    case Form::CharsFFOrFE:
      return CharactersFollowedBy(bytes,
                                  [](size_t, uint8_t fill) { return fill == 0xFF || fill == 0xFE; })
                 ? ""
                 : "expected 8 characters, each followed by 0xFF or 0xFE";
    case Form::TwoFFFirst:
      return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFF
                 ? ""
                 : "expected two 0xFF bytes first";
    case Form::XnFrame:
      return XnFrameProblem(bytes);
    // AnyBytes has no shape to check, and ReadEntryItem handles the rule objects itself, without
    // calling this function.
    default:
      return {};
  }
}

WordTransform ReadWordTransform(const json& value, const std::string& path) {
  ObjectReader reader(value, path);
  reader.Rule("xor-add-rotate");
  WordTransform transform;
  transform.xorValue = reader.Number("xor", 32);
  transform.addValue = reader.Number("add", 32);
  transform.rotate = static_cast<uint8_t>(reader.Count("rotate", 1, 31));
  transform.rounds = static_cast<uint8_t>(reader.Count("rounds", 1, 64));
  reader.Finish();
  return transform;
}

CheckByteRule ReadCheckByteRule(const json& value, const std::string& path) {
  ObjectReader reader(value, path);
  reader.Rule("rotate-add");
  CheckByteRule rule;
  rule.seed = static_cast<uint8_t>(reader.Number("seed", 8));
  rule.addend = static_cast<uint8_t>(reader.Number("addend", 8));
  rule.first = static_cast<uint8_t>(reader.Count("first", 0, kType7CheckedBytes - 1));
  // The value of first, already read, is the lower limit for last, so the range holds at least one
  // byte: with first = 3, last may be 3 to 7.
  rule.last = static_cast<uint8_t>(reader.Count("last", rule.first, kType7CheckedBytes - 1));
  reader.Finish();
  return rule;
}

ChallengeTransform ReadChallengeTransform(const json& value, const std::string& path) {
  ObjectReader reader(value, path);
  reader.Rule("swap-add-complement");
  ChallengeTransform transform;
  transform.seed = static_cast<uint8_t>(reader.Number("seed", 8));
  transform.add = static_cast<uint8_t>(reader.Number("add", 8));
  reader.Finish();
  return transform;
}

// Rule objects go to their own readers and return early, which is why their rows can have a null
// member. The default branch writes through that pointer, so its rows need a real one.
void ReadEntryItem(ObjectReader& reader, const EntryForm& form, EntryValues& values) {
  const std::string item = form.item;
  switch (form.form) {
    case Form::CheckByteRule:
      values.checkByteRule = ReadCheckByteRule(reader.Field(item), reader.PathOf(item));
      return;
    case Form::ChallengeTransform:
      values.challengeTransform = ReadChallengeTransform(reader.Field(item), reader.PathOf(item));
      return;
    default: {
      ByteString bytes = reader.Bytes(item, form.minLength, form.maxLength);
      const std::string problem = FormProblem(form.form, bytes);
      if (!problem.empty()) Fail(reader.PathOf(item), problem);
      values.*form.member = std::move(bytes);
    }
  }
}

std::map<uint16_t, EntryValues> ReadEntry(const json& value) {
  // Turns the table round, from types listed by item to items listed by type: type 19 gets key and
  // keyB.
  std::map<uint16_t, std::vector<const EntryForm*>> formsByType;
  for (const EntryForm& form : EntryForms()) {
    for (uint16_t type : form.types) formsByType[type].push_back(&form);
  }
  ObjectReader reader(value, "entry");
  std::map<uint16_t, EntryValues> entry;
  for (const auto& [type, forms] : formsByType) {
    const std::string key = std::to_string(type);
    ObjectReader typeReader(reader.Field(key), reader.PathOf(key));
    // The index operator creates the type's record at its first item and returns the same record
    // for the later ones.
    for (const EntryForm* form : forms) ReadEntryItem(typeReader, *form, entry[type]);
    typeReader.Finish();
  }
  // An unknown item inside a type is caught by the type's own reader; a device type that
  // EntryForms does not list is caught here.
  reader.Finish();
  return entry;
}

// The prototype word must be let through first, since its digits would fail the ranges below.
// 0x8742 passes with X = 7, Y = 4, Z = 2 and bit 15 set; 0x1742 fails because one of the bits 12
// to 14 is set.
bool IsVersionWord(uint16_t word) {
  if (word == kPrototypeWord) return true;
  const unsigned x = word >> 8 & 0xF, y = word >> 4 & 0xF, z = word & 0xF;
  return (word & 0x7000) == 0 && x >= 1 && x <= 9 && y <= 5 && z <= 9;
}

std::vector<FingerprintRow> ReadFingerprints(const json& value) {
  if (!value.is_array()) Fail("fingerprints", "expected an array of rows");
  std::vector<FingerprintRow> rows;
  // These remember in which row a value was first seen, for the messages. Rows count from 0 in the
  // file's order, before the sort.
  std::map<uint16_t, size_t> rowOfKey, rowOfWord;
  for (size_t i = 0; i < value.size(); ++i) {
    ObjectReader row(value.at(i), "fingerprints[" + std::to_string(i) + "]");
    const auto key = static_cast<uint16_t>(row.Number("fingerprint", 16));
    const auto word = static_cast<uint16_t>(row.Number("versionWord", 16));
    row.Finish();
    const std::string keyPath = row.PathOf("fingerprint"), wordPath = row.PathOf("versionWord");
    if (key > kHighestFingerprint) {
      Fail(keyPath, HexNumberText(key, 4) + " is above the highest key " +
                        HexNumberText(kHighestFingerprint, 4));
    }
    // On a repeated key, emplace changes nothing and returns the earlier entry, whose row number
    // goes into the message.
    if (auto [it, added] = rowOfKey.emplace(key, i); !added) {
      Fail(keyPath, "duplicate fingerprint " + HexNumberText(key, 4) + ", also in row " +
                        std::to_string(it->second));
    }
    if (!IsVersionWord(word)) {
      Fail(wordPath, HexNumberText(word, 4) +
                         " is no version word (X.YZ: X 1-9, Y 0-5, Z 0-9, bit 15 for 24 MHz;"
                         " or 0xFFFF)");
    }
    // Version words must be unique as well, so 0xFFFF can stand in one row only.
    if (auto [it, added] = rowOfWord.emplace(word, i); !added) {
      Fail(wordPath, "duplicate version word " + HexNumberText(word, 4) + ", also in row " +
                         std::to_string(it->second));
    }
    rows.push_back(FingerprintRow{key, word});
  }
  if (rows.size() != kFingerprintRows) {
    Fail("fingerprints", "expected " + std::to_string(kFingerprintRows) + " rows, got " +
                             std::to_string(rows.size()));
  }
  // FindFingerprint searches by halves and would miss rows in the file's own order.
  std::sort(rows.begin(), rows.end(), [](const FingerprintRow& a, const FingerprintRow& b) {
    return a.fingerprint < b.fingerprint;
  });
  return rows;
}

// Dotted quad on this station (127.0.0.0/8) or on a factory's own network
// (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16).
bool IsStationIpv4(const std::string& text) {
  std::array<unsigned, 4> parts{};
  size_t pos = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    const size_t start = pos;
    // Taking at most 3 digits keeps the part small. A fourth digit is then met where a dot or the
    // end of the text must be, and the address is refused.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      parts[i] = parts[i] * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    // Refuses an empty part, a leading zero as in "010" and a value above 255; a lone "0" passes.
    if (pos == start || (pos - start > 1 && text[start] == '0') || parts[i] > 255) return false;
  }
  if (pos != text.size()) return false;
  // In the 172 block the second part decides: 20 lies within 16 to 31 and passes, 32 does not.
  return parts[0] == 127 || parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
         (parts[0] == 192 && parts[1] == 168);
}

void ReadService(const json& value, SharedValues& values) {
  ObjectReader reader(value, "service");
  const json& address = reader.Field("address");
  if (!address.is_string() || !IsStationIpv4(address.get<std::string>())) {
    Fail(reader.PathOf("address"),
         "expected a loopback or private IPv4 address (127.x.x.x, 10.x.x.x, 172.16-31.x.x or 192.168.x.x)");
  }
  values.serviceAddress = address.get<std::string>();
  values.servicePort = static_cast<uint16_t>(reader.Count("port", 1, 65535));
  values.queryPhrase = reader.Text("queryPhrase", kPhraseLengths[0], true);
  values.identificationPhrase = reader.Text("identificationPhrase", kPhraseLengths[1], true);
  values.releasePhrase = reader.Text("releasePhrase", kPhraseLengths[2], true);
  values.answerPhrase = reader.Text("answerPhrase", kPhraseLengths[3], true);
  values.messageCheckSeed = reader.Number("messageCheckSeed", 32);
  values.scrambleTable = reader.FixedBytes<7>("scrambleTable");
  reader.Finish();
}

// The sections are read in this fixed order, so of several faults only the first one met is
// reported. Each block limits one section's reader to that section.
SharedValues ReadValues(const json& root) {
  // Thrown directly, because Fail needs the name of a field and there is none yet.
  if (!root.is_object()) throw ValuesError{"expected a JSON object at the top"};
  SharedValues values;
  ObjectReader top(root, "");
  {
    ObjectReader reader(top.Field("container"), "container");
    values.containerKeySeed = reader.Number("keySeed", 32);
    values.containerCheckSeed = reader.Number("checkSeed", 32);
    reader.Finish();
  }
  {
    ObjectReader reader(top.Field("pageTable"), "pageTable");
    values.pageValueSeed = reader.Number("valueSeed", 32);
    reader.Finish();
  }
  {
    ObjectReader reader(top.Field("scrambler"), "scrambler");
    values.scramblerC1 = reader.Number("c1", 32);
    values.scramblerC2 = reader.Number("c2", 32);
    reader.Finish();
  }
  {
    ObjectReader reader(top.Field("streamKey"), "streamKey");
    values.streamKeyCheckF256 = static_cast<uint8_t>(reader.Number("checkF256", 8));
    values.streamKeyCheckF512 = static_cast<uint8_t>(reader.Number("checkF512", 8));
    reader.Finish();
  }
  {
    ObjectReader reader(top.Field("announce"), "announce");
    values.openingKey = reader.Number("openingKey", 32);
    values.announce2Message = reader.FixedBytes<16>("announce2Message");
    reader.Finish();
  }
  {
    ObjectReader reader(top.Field("aes"), "aes");
    values.transmitKey = reader.FixedBytes<16>("transmitKey");
    values.receiveKey = reader.FixedBytes<16>("receiveKey");
    reader.Finish();
  }
  values.serialWriteTransform = ReadWordTransform(top.Field("serialWrite"), "serialWrite");
  values.optionRegsCheckTransform =
      ReadWordTransform(top.Field("optionRegsCheck"), "optionRegsCheck");
  values.entry = ReadEntry(top.Field("entry"));
  {
    ObjectReader reader(top.Field("hid"), "hid");
    values.hidVendorId = static_cast<uint16_t>(reader.Number("vendorId", 16));
    // USB reserves vendor ID 0; with it no device would ever be listed.
    if (values.hidVendorId == 0) Fail("hid.vendorId", "0 is no USB vendor ID");
    reader.Finish();
  }
  ReadService(top.Field("service"), values);
  {
    ObjectReader reader(top.Field("serviceMarker"), "serviceMarker");
    // Control characters may pass here, since only the length of 9 bytes is checked.
    values.serviceMarkerText = reader.Text("text", kServiceMarkerLength, false);
    reader.Finish();
  }
  values.fingerprints = ReadFingerprints(top.Field("fingerprints"));
  // Must stay last: any section not yet asked for would be refused as an unknown field.
  top.Finish();
  return values;
}

// The library's messages begin with "[json.exception.parse_error.101] ".
std::string LibraryMessage(const std::exception& e) {
  // A message without that prefix is passed on whole.
  const std::string text = e.what();
  const size_t end = text.find("] ");
  return end == std::string::npos ? text : text.substr(end + 2);
}

SharedValuesResult Refused(const std::string& origin, const std::string& message) {
  return SharedValuesResult{std::nullopt, origin + ": " + message};
}

SharedValuesResult ParseValues(std::string_view text, const std::string& origin) {
  DuplicateKeyFinder duplicates;
  const json::parser_callback_t callback = [&duplicates](int, json::parse_event_t event,
                                                         json& parsed) {
    return duplicates.Event(event, parsed);
  };
  json root;
  try {
    root = json::parse(text.begin(), text.end(), callback);
  } catch (const json::exception& e) {
    return Refused(origin, "not valid JSON: " + LibraryMessage(e));
  }
  try {
    // This has to come before the tree is read, because the tree holds just one value for a
    // repeated key. Throwing inside the try sends it the same way as other field errors.
    if (duplicates.duplicate) Fail(*duplicates.duplicate, "appears twice");
    return SharedValuesResult{ReadValues(root), {}};
  } catch (const ValuesError& e) {
    return Refused(origin, e.message);
  } catch (const json::exception& e) {
    return Refused(origin, LibraryMessage(e));
  }
}

}  // namespace

SharedValuesResult SharedValuesFromJsonText(std::string_view text) {
  return ParseValues(text, "shared values");
}

SharedValuesResult SharedValuesFromJsonFile(const std::string& path) {
  const std::string origin = "shared values file \"" + path + "\"";
  // The size limit is applied while reading, so a file that is too large does not reach the
  // parser.
  const SettingsFileRead file = ReadSettingsFile(path, kSharedValuesFileLimit);
  if (!file.ok) return Refused(origin, file.error);
  return ParseValues(file.content, origin);
}

}  // namespace isp
