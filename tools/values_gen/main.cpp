// SPDX-License-Identifier: GPL-2.0-or-later
// isp-values-gen <in.json> <out.cpp>: compiles the shared values into C++.
//
// The input is checked by the same reader the program uses at run time; the
// output defines BuiltInSharedValues() from constant arrays. The output is
// written to a temporary file and renamed, so a failed run leaves no half file.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/shared_values_json.h"

namespace {

using isp::ByteString;
using isp::EntryValues;
using isp::SharedValues;

struct ByteMember {
  const char* name;
  ByteString EntryValues::*member;
};

constexpr ByteMember kEntryByteMembers[] = {
    {"key", &EntryValues::key},
    {"keyB", &EntryValues::keyB},
    {"entryMessage", &EntryValues::entryMessage},
    {"fastEntryMessage", &EntryValues::fastEntryMessage},
    {"relayMessage", &EntryValues::relayMessage},
    {"entrySequence", &EntryValues::entrySequence},
    {"ispRequest", &EntryValues::ispRequest},
    {"wakeRequest", &EntryValues::wakeRequest},
    {"expectedAnswer", &EntryValues::expectedAnswer},
    {"entryPrefix", &EntryValues::entryPrefix},
};

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

template <typename Bytes>
std::string ByteList(const Bytes& bytes) {
  std::string list;
  for (size_t i = 0; i < bytes.size(); ++i) {
    list += (i == 0 ? "" : (i % 12 == 0 ? ",\n    " : ", ")) + Hex(bytes[i], 2);
  }
  return list;
}

// A C++ string literal of any bytes; octal escapes cannot run into the next character.
std::string StringLiteral(const std::string& text) {
  std::string literal = "std::string(\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      literal += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      literal += escape;
    }
  }
  return literal + "\", " + std::to_string(text.size()) + ")";
}

std::string ArrayName(uint16_t type, const char* item) {
  std::string name = std::string("kEntry") + std::to_string(type) + item;
  name[6 + std::to_string(type).size()] = static_cast<char>(std::toupper(item[0]));
  return name;
}

class SourceWriter {
 public:
  explicit SourceWriter(const SharedValues& values) : values_(values) {}

  std::string Write() {
    WriteArrays();
    body_ << "SharedValues Build() {\n  SharedValues values;\n";
    WriteScalars();
    WriteEntry();
    body_ << "  values.fingerprints.assign(std::begin(kFingerprints), std::end(kFingerprints));\n"
             "  return values;\n}\n";
    std::ostringstream out;
    out << "// Compiled by isp-values-gen from config/shared-values.json; do not edit.\n\n"
           "#include <algorithm>\n#include <iterator>\n#include <string>\n\n"
           "#include \"common/shared_values.h\"\n\n"
           "namespace isp {\n\nnamespace {\n\n"
           "template <size_t N>\nByteString ByteStringOf(const uint8_t (&bytes)[N]) {\n"
           "  return ByteString(std::begin(bytes), std::end(bytes));\n}\n\n"
           "template <size_t N>\nstd::array<uint8_t, N> Array(const uint8_t (&bytes)[N]) {\n"
           "  std::array<uint8_t, N> array{};\n"
           "  std::copy(std::begin(bytes), std::end(bytes), array.begin());\n"
           "  return array;\n}\n\n"
        << arrays_.str() << "\n"
        << body_.str()
        << "\n}  // namespace\n\n"
           "const SharedValues& BuiltInSharedValues() {\n"
           "  static const SharedValues values = Build();\n"
           "  return values;\n}\n\n}  // namespace isp\n";
    return out.str();
  }

 private:
  template <typename Bytes>
  void Array(const std::string& name, const Bytes& bytes) {
    arrays_ << "constexpr uint8_t " << name << "[] = {\n    " << ByteList(bytes) << "};\n";
  }

  void WriteArrays() {
    Array("kAnnounce2Message", values_.announce2Message);
    Array("kTransmitKey", values_.transmitKey);
    Array("kReceiveKey", values_.receiveKey);
    Array("kScrambleTable", values_.scrambleTable);
    for (const auto& [type, entry] : values_.entry) {
      for (const ByteMember& item : kEntryByteMembers) {
        const ByteString& bytes = entry.*item.member;
        if (!bytes.empty()) Array(ArrayName(type, item.name), bytes);
      }
    }
    arrays_ << "constexpr FingerprintRow kFingerprints[] = {\n";
    for (size_t i = 0; i < values_.fingerprints.size(); ++i) {
      const isp::FingerprintRow& row = values_.fingerprints[i];
      arrays_ << (i % 4 == 0 ? "    " : " ") << "{" << Hex(row.fingerprint, 4) << ", "
              << Hex(row.versionWord, 4) << "}," << (i % 4 == 3 ? "\n" : "");
    }
    arrays_ << "\n};\n";
  }

  void Scalar(const char* field, const std::string& value) {
    body_ << "  values." << field << " = " << value << ";\n";
  }

  static std::string Transform(const isp::WordTransform& t) {
    return "WordTransform{" + Hex(t.xorValue, 8) + "u, " + Hex(t.addValue, 8) + "u, " +
           std::to_string(t.rotate) + ", " + std::to_string(t.rounds) + "}";
  }

  void WriteScalars() {
    const SharedValues& v = values_;
    Scalar("containerKeySeed", Hex(v.containerKeySeed, 8) + "u");
    Scalar("containerCheckSeed", Hex(v.containerCheckSeed, 8) + "u");
    Scalar("pageValueSeed", Hex(v.pageValueSeed, 8) + "u");
    Scalar("scramblerC1", Hex(v.scramblerC1, 8) + "u");
    Scalar("scramblerC2", Hex(v.scramblerC2, 8) + "u");
    Scalar("openingKey", Hex(v.openingKey, 8) + "u");
    Scalar("announce2Message", "Array(kAnnounce2Message)");
    Scalar("streamKeyCheckF256", Hex(v.streamKeyCheckF256, 2));
    Scalar("streamKeyCheckF512", Hex(v.streamKeyCheckF512, 2));
    Scalar("transmitKey", "Array(kTransmitKey)");
    Scalar("receiveKey", "Array(kReceiveKey)");
    Scalar("serialWriteTransform", Transform(v.serialWriteTransform));
    Scalar("optionRegsCheckTransform", Transform(v.optionRegsCheckTransform));
    Scalar("hidVendorId", Hex(v.hidVendorId, 4));
    Scalar("serviceAddress", StringLiteral(v.serviceAddress));
    Scalar("servicePort", std::to_string(v.servicePort));
    Scalar("queryPhrase", StringLiteral(v.queryPhrase));
    Scalar("identificationPhrase", StringLiteral(v.identificationPhrase));
    Scalar("releasePhrase", StringLiteral(v.releasePhrase));
    Scalar("answerPhrase", StringLiteral(v.answerPhrase));
    Scalar("messageCheckSeed", Hex(v.messageCheckSeed, 8) + "u");
    Scalar("scrambleTable", "Array(kScrambleTable)");
    Scalar("serviceMarkerText", StringLiteral(v.serviceMarkerText));
  }

  void WriteEntry() {
    for (const auto& [type, entry] : values_.entry) {
      const std::string target = "values.entry[" + std::to_string(type) + "]";
      body_ << "  " << target << " = EntryValues{};\n";
      for (const ByteMember& item : kEntryByteMembers) {
        if ((entry.*item.member).empty()) continue;
        body_ << "  " << target << "." << item.name << " = ByteStringOf(" << ArrayName(type, item.name)
              << ");\n";
      }
      if (const auto& rule = entry.checkByteRule) {
        body_ << "  " << target << ".checkByteRule = CheckByteRule{" << Hex(rule->seed, 2) << ", "
              << Hex(rule->addend, 2) << ", " << int{rule->first} << ", " << int{rule->last}
              << "};\n";
      }
      if (const auto& transform = entry.challengeTransform) {
        body_ << "  " << target << ".challengeTransform = ChallengeTransform{"
              << Hex(transform->seed, 2) << ", " << Hex(transform->add, 2) << "};\n";
      }
    }
  }

  const SharedValues& values_;
  std::ostringstream arrays_;
  std::ostringstream body_;
};

// Writes beside the target and renames, so the target is whole or untouched.
bool WriteWhole(const std::filesystem::path& target, const std::string& text, std::string& error) {
  std::error_code code;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), code);
  const std::filesystem::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      error = "cannot write \"" + temporary.string() + "\"";
      std::filesystem::remove(temporary, code);
      return false;
    }
  }
  std::filesystem::rename(temporary, target, code);
  if (code) {
    error = "cannot rename \"" + temporary.string() + "\" to \"" + target.string() +
            "\": " + code.message();
    std::filesystem::remove(temporary, code);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: isp-values-gen <in.json> <out.cpp>\n";
    return 2;
  }
  const isp::SharedValuesResult result = isp::SharedValuesFromJsonFile(argv[1]);
  if (!result.values) {
    std::cerr << "isp-values-gen: " << result.error << "\n";
    return 1;
  }
  std::string error;
  if (!WriteWhole(argv[2], SourceWriter(*result.values).Write(), error)) {
    std::cerr << "isp-values-gen: " << error << "\n";
    return 1;
  }
  return 0;
}
