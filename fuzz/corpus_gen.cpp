// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpora of the fuzz targets: a few well-formed inputs of
// each and a few damaged ones. Run from the source tree:
//   build/fuzz/isp-fuzz-corpus fuzz/corpus config/shared-values.json
// The files are committed; the fuzzer's own finds never go there.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/shared_values.h"
#include "common/text_format.h"
#include "fuzz/secure_reply.h"
#include "link/frame_codec.h"
#include "link/secure_message.h"
#include "pack/package_builder.h"
#include "packages/container.h"
#include "packages/identity_block.h"
#include "net/permission_message.h"
#include "sim/permit_service.h"
#include "support/permit_values.h"

namespace {

using namespace isp;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Builds well-formed inputs mostly with the program's own encoders, then derives damaged ones by
// flipping, cutting or padding their bytes. Each group of seeds goes to its own folder below this
// root, which main sets before any group runs. The layouts, such as a leading byte that picks a
// reader, must match what the fuzz target of that folder expects. A package or identity block that
// does not build ends the run with exit code 1.
fs::path root;

// A file of the same name is overwritten, so names must differ within a target.
void Put(std::string_view target, std::string_view name, const Bytes& bytes) {
  const fs::path folder = root / target;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The first operand is taken by value, so a caller's named array stays unchanged and can be used
// again.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fills just the fields this generator gives each kind: kind 2 gets a date but type 0, language
// 255 and no description; the device type and description start at kind 3, the language at kind 4.
IdentityFields Fields(uint8_t kind, uint16_t type) {
  IdentityFields f;
  f.kind = kind;
  f.deviceType = kind >= 3 ? type : 0;
  f.language = kind >= 4 ? 1 : 255;
  f.version = kind == 6 ? "1.23.045" : "1.23";
  f.date = kind == 1 ? "" : "2026-10-01";
  f.description = kind >= 3 ? "SEED PANEL" : "";
  return f;
}

Bytes PackageData(Family family, uint8_t kind, uint16_t type, uint32_t seed) {
  const FamilyInfo& info = GetFamilyInfo(family);
  Bytes image(pack::RawImageSize(info), 0xFF);
  uint32_t x = seed;
  // The first half is pseudo-random and the rest stays 0xFF. The product wraps at 32 bits and bits
  // 16 to 23 become the byte: seed 1 gives x = 0x41C67EA6 and a first byte of 0xC6.
  for (std::size_t i = 0; i < image.size() / 2; ++i) image[i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  const pack::BuildResult built =
      pack::BuildPackageData({family, image, false, Fields(kind, type), BuiltInSharedValues().pageValueSeed});
  if (!built.ok()) {
    std::fprintf(stderr, "corpus: %s\n", built.error.c_str());
    std::exit(1);
  }
  return built.data;
}

void ContainerScan() {
  const SharedValues& v = BuiltInSharedValues();
  const ContainerSeeds seeds{v.containerKeySeed, v.containerCheckSeed};
  const Bytes r224 = SealContainer(PackageData(Family::R224, 3, 27, 1), seeds);
  const Bytes p224 = SealContainer(PackageData(Family::P224, 5, 53, 2), seeds);
  Put("container_scan", "one-r224", r224);
  Put("container_scan", "two-packages", Cat(r224, p224));
  Bytes badCheck = p224;
  badCheck.back() ^= 0x01;
  Put("container_scan", "damaged-check", badCheck);
  // Keeps the header and just 64 bytes behind it.
  Bytes negative(r224.begin(), r224.begin() + kContainerHeaderSize + 64);
  negative[kContainerMarkerSize + 3] = 0x80;  // the length's sign bit
  Put("container_scan", "damaged-negative-length", negative);
  Put("container_scan", "damaged-cut-short", Bytes(p224.begin(), p224.begin() + 4000));
  Bytes zeroLength(r224.begin(), r224.begin() + kContainerHeaderSize);
  // The marker stays intact and the rest of the header becomes zero, so a scan still meets a
  // marker before the whole package that follows.
  std::fill(zeroLength.begin() + kContainerMarkerSize, zeroLength.end(), 0);
  Put("container_scan", "damaged-zero-length-then-package", Cat(zeroLength, r224));
}

// Fields for the round trip: kind - 1, device type, language, then the texts.
Bytes IdentityFieldsInput(uint8_t kind, uint16_t type, uint8_t language, std::string_view texts) {
  // The type goes low byte first: kind 5, type 300, language 2 gives 04 2C 01 02.
  return Cat({static_cast<uint8_t>(kind - 1), static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), language},
             Text(texts));
}

void IdentityBlocks() {
  using namespace std::string_view_literals;
  Put("identity_block", "fields-kind-1", IdentityFieldsInput(1, 0, 255, "1.23"sv));
  // The sv suffix keeps the NULs between the texts. The literal is split after \0 because the
  // digits of the date would otherwise be read as part of the octal escape.
  Put("identity_block", "fields-kind-3", IdentityFieldsInput(3, 53, 255, "1.23\0" "2026-10-01\0PANEL 53"sv));
  Put("identity_block", "fields-kind-5", IdentityFieldsInput(5, 300, 2, "2.04\0" "2026-09-14\0KEYPAD"sv));
  Put("identity_block", "fields-kind-6", IdentityFieldsInput(6, 1234, 1, "1.23.045\0" "2026-10-01\0MODULE"sv));
  for (uint8_t kind = 1; kind <= 6; ++kind) {
    const IdentityBuild built = BuildIdentityBlock(Fields(kind, 53));
    if (!built.ok()) {
      std::fprintf(stderr, "corpus: identity kind %u: %s\n", kind, built.error.c_str());
      std::exit(1);
    }
    const Bytes block(built.block.begin(), built.block.end());
    Put("identity_block", "kind-" + std::to_string(kind), block);
    if (kind == 3 || kind == 5) {
      Bytes damaged = block;
      damaged[kIdentityBlockSize - 1] ^= 0x5A;
      Put("identity_block", "damaged-kind-" + std::to_string(kind), damaged);
    }
  }
}

// Frame inputs: framing pick, pacing, line.
Bytes Frame(uint8_t framing, uint8_t pacing, const Bytes& line) { return Cat({framing, pacing}, line); }

// The check covers the length and payload digits as text, not the leading zero byte or "fl".
// Payload 3F gives the digits "0013F", then two check digits and "X".
Bytes HexLineReply(const Bytes& payload) {
  std::string digits = HexText(static_cast<uint32_t>(payload.size()), 3);
  for (uint8_t b : payload) digits += Hex2(b);
  const uint8_t check = HexLineCheck(Text(digits));
  return Cat({0x00}, Text("fl" + digits + Hex2(check) + "X"));
}

void FrameReceive() {
  const Bytes reply = {0x2B, 0x01, 0x02, 0x00, 0xFF, 0x10};
  Put("frame_receive", "raw", Frame(0, 0x03, reply));
  Put("frame_receive", "xn-relay", Frame(1, 0x20, Text("ISP-Ready?+")));
  Put("frame_receive", "hex-lines", Frame(2, 0x07, Cat(HexLineReply(reply), HexLineReply({0x3F}))));
  // Written out by hand, since HexLineReply would put in the matching check; here the check digits
  // are 00.
  Put("frame_receive", "hex-line-bad-check", Frame(2, 0x1F, Cat(Text("garbage"), Bytes{0x00, 'f', 'l', '0', '0', '1', '3', 'F', '0', '0', 'X'})));
  Put("frame_receive", "bus", Frame(3, 0x05, Cat(BuildBusFrame(0x0001, reply), BuildBusFrame(0x0203, Bytes{0x2B, 0x2B}))));
  Bytes busNoise = BuildBusFrame(0x0001, reply);
  // The noise goes in front of the frame, so the last byte, changed next, is still the frame's
  // own.
  busNoise.insert(busNoise.begin(), {0xFF, 0xFF, 0xFF, 0x00, 0x13, 0x05});
  busNoise.back() ^= 0x40;
  Put("frame_receive", "bus-noise-bad-check", Frame(3, 0xE1, busNoise));
}

void SecureReceive() {
  const SharedValues& v = BuiltInSharedValues();
  uint8_t next = 3;
  // A fixed sequence in place of random numbers: 22, 155, 62 and so on. All replies draw from the
  // same state, so adding or moving one changes the bytes of those after it.
  auto random = [&next] { return next = static_cast<uint8_t>(next * 7 + 1); };
  auto reply = [&](const Bytes& payload) { return fuzz::SecureDeviceReply(payload, v.receiveKey, random()); };
  Put("secure_receive", "reply", Cat({0x05}, reply({0x10, 0x20, 0x30})));
  Put("secure_receive", "empty-reply", Cat({0x41}, reply({})));
  Put("secure_receive", "long-reply", Cat({0x3F}, reply(Bytes(200, 0x77))));
  Bytes crc = reply({0x01, 0x02});
  crc.back() ^= 0x01;
  Put("secure_receive", "damaged-text", Cat({0x02}, crc));
  Put("secure_receive", "damaged-oversize-length", Bytes{0x01, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x00, 0x11});
  Put("secure_receive", "tool-direction", Cat({0x01}, BuildSecureMessage(Bytes{0x42}, v.receiveKey, random)));
}

void SharedValuesFiles(const fs::path& config) {
  std::ifstream in(config);
  // Throws if the file is missing or not JSON; nothing catches it, so the run ends before any seed
  // of this group is written.
  const nlohmann::json values = nlohmann::json::parse(in);
  const std::string compact = values.dump();
  Put("shared_values", "compact", Text(compact));
  Put("shared_values", "damaged-cut", Text(compact.substr(0, compact.size() / 3)));
  nlohmann::json wrongType = values;
  // Replaces one value only, that of the first key in sorted order, and leaves the others valid.
  for (auto& [key, value] : wrongType.items()) {
    value = 7;
    break;
  }
  Put("shared_values", "damaged-wrong-type", Text(wrongType.dump()));
  Put("shared_values", "empty-object", Text("{}"));
  Put("shared_values", "not-json", Text("\xEF\xBB\xBF{\"scrambler\": [1, 2,"));
}

void CommandLines() {
  // The lengths are given because a plain literal would end at its first NUL; they must follow any
  // change of the text. 4294967297 is 2^32 + 1, which would pass as port 1 if cut to 32 bits, and
  // 1048576 is one above the largest serial number, 0xFFFFF.
  const std::vector<std::string_view> lines = {
      std::string_view("1\0AUTO", 6),
      std::string_view("003\0fullautodefault", 19),
      std::string_view("COM3\0AUTO", 9),
      std::string_view("7\0FULLAUTO\0REG=W=\0SetSN=12345", 29),
      std::string_view("256\0AUTODEFAULT\0REG=0100000000000000=", 37),
      std::string_view("OVERWRITE", 9),
      std::string_view("-0\0auto", 7),
      std::string_view("4294967297\0AUTO", 15),
      std::string_view("+12\0x\0SetSN=0x1F", 16),
      std::string_view("1\0AUTO\0REG=01000000000000=\0SetSN=1048576", 40),
  };
  int i = 0;
  // Names come from the position, so a new line belongs at the end or later files change their
  // names.
  for (std::string_view line : lines) Put("command_line", "line-" + std::to_string(++i), Bytes(line.begin(), line.end()));
}

void HistoryInputs() {
  const std::vector<std::string_view> urls = {
      "postgresql://station:pw@127.0.0.1:5432/isp",
      "postgres://[::1]:6000/isp?sslmode=require&application_name=line",
      "postgresql://st%40tion:p%2Fw@db.factory.example/isp%20db",
      "postgresql://u:p@127.0.0.1:0/x",
      "postgresql://u:pa/ss@127.0.0.1/x",
      "postgresql://u:pw@[::1/x",
      "postgresql://u:pw@127.0.0.1/x?options=-c%20x=y",
      "mysql://u:pw@host/x",
  };
  int i = 0;
  for (std::string_view url : urls) Put("history_url", "url-" + std::to_string(++i), Bytes(url.begin(), url.end()));
  const std::vector<std::vector<std::string>> filters = {
      {"--serial", "0046271835"},
      {"--type=53", "--port", "COM7", "--result", "failed"},
      {"--since", "2027-01-03", "--until", "2027-01-03T21:42:05Z"},
      {"--json", "--limit", "10"},
      {"--csv", "--since", "2027-02-29"},
      {"--history-url", "postgresql://127.0.0.1/isp", "--serial"},
  };
  i = 0;
  for (const std::vector<std::string>& args : filters) {
    Bytes joined;
    for (const std::string& arg : args) {
      if (!joined.empty()) joined.push_back(0);
      joined.insert(joined.end(), arg.begin(), arg.end());
    }
    Put("history_filters", "args-" + std::to_string(++i), joined);
  }
  const std::string record =
      R"({"record_id":"0123456789abcdef0123456789abcdef","started_at":"2027-01-03T21:42:00.000Z",)"
      R"("ended_at":"2027-01-03T21:42:05.804Z","duration_ms":5804,"station":"line-3","port":"COM1",)"
      R"("tool_version":"1.0.0","user_name":"op","mode":"AUTO","check_only":0,"package_index":1,)"
      R"("package_type":53,"package_version":"1.23","package_date":"2026-10-01","package_description":"Panel 53",)"
      R"("package_language":"ENGLISH","image_sha256":"846a","device_type":53,"hardware_type":53,)"
      R"("module_version":"1.06","version_before":"1.21","serial_number":"0046271835","region":"W",)"
      R"("option_registers_written":0,"exit_code":22278,"result":"ok","result_meaning":"written and verified",)"
      R"("failed_step":"","waited_for":"","write_passes":1,"compare_restarts":0,"entry_retries":0})";
  Put("history_spool", "record", Bytes(record.begin(), record.end()));
  Put("history_spool", "cut-off", Bytes(record.begin(), record.begin() + 200));
  const std::string wrongType = std::string(record).replace(record.find("5804,"), 4, "\"5804\"");
  Put("history_spool", "wrong-type", Bytes(wrongType.begin(), wrongType.end()));
}

// Cycle inputs: byte 0 the device and mode; records of (bytes to pass, damage, argument).
void Cycles() {
  // The order must match the target's table of setups, which byte 0 indexes modulo 5; values from
  // 5 on select FULLAUTO. Pick 8 gives 8 % 5 = 3, so "clean-24-fullauto".
  const char* names[] = {"53", "27", "81", "24", "94"};
  for (uint8_t pick = 0; pick < 10; ++pick) {
    Put("cycle", std::string("clean-") + names[pick % 5] + (pick >= 5 ? "-fullauto" : "-auto"), {pick});
  }
  // Lets 40 reply bytes pass, then flips bit 2 of the next one.
  Put("cycle", "flip-53", {0x00, 0x28, 0x00, 0x00, 0x04});
  Put("cycle", "noise-24-fullauto", {0x08, 0x10, 0x00, 0x04, 0x2A});
  // The line goes dead after 32 bytes and returns 5 bytes later. Lost bytes still count, so
  // exactly five are missing.
  Put("cycle", "dead-and-back-94", {0x04, 0x20, 0x00, 0x06, 0x00, 0x05, 0x00, 0x07, 0x00});
  // The second count, 00 01, is 256 and runs from the position of the first drop: bytes 64 and 320
  // are lost, counted from 0.
  Put("cycle", "drop-81", {0x02, 0x40, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x00});
  Put("cycle", "replace-27-fullauto", {0x06, 0x30, 0x01, 0x01, 0x2B});
}

// Permission exchange readers, on the made-up values of the tests: byte 0
// picks the reader (0 reply, 1 endpoint line, 2 request).
void PermitReplies() {
  const SharedValues values = test::PermitTestValues();
  const Nonce nonce = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};
  const auto with = [](uint8_t reader, const Bytes& rest) {
    Bytes input;
    input.reserve(1 + rest.size());
    input.push_back(reader);
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
  };
  const Bytes reply = sim::GrantReply(values, nonce);
  Put("permit_reply", "reply-genuine", with(0, reply));
  // One byte short; the next seed is padded with zeros to 40, so both sides of the genuine length
  // are tried.
  Put("permit_reply", "reply-31", with(0, Bytes(reply.begin(), reply.end() - 1)));
  Bytes padded = reply;
  padded.resize(40, 0);
  Put("permit_reply", "reply-40", with(0, padded));
  Nonce other = nonce;
  // Still a well-formed reply, but to a nonce that differs in one bit.
  other[0] ^= 1;
  Put("permit_reply", "reply-other-nonce", with(0, sim::GrantReply(values, other)));
  for (const std::string_view line : {"127.0.0.1:60789\r\n", ":60789", "127.0.0.1:0", "127.0.0.1:65536", "no colon"}) {
    // Named by length, so two lines of equal length would overwrite each other; these have 17, 6,
    // 11, 15 and 8 characters.
    Put("permit_reply", "endpoint-" + std::to_string(line.size()), with(1, Bytes(line.begin(), line.end())));
  }
  // Requests are scrambled after they are built, as the reader picked by 2 takes them in that
  // form.
  Put("permit_reply", "request-query", with(2, ScrambleMessage(values.scrambleTable, BuildQuery(values, nonce))));
  Put("permit_reply", "request-release",
      with(2, ScrambleMessage(values.scrambleTable,
                              BuildReleaseRequest(values, nonce, "Panel v1.23", "Panel v1.24"))));
  Put("permit_reply", "request-release-long",
      with(2, ScrambleMessage(values.scrambleTable,
                              BuildReleaseRequest(values, nonce, std::string(100, 'd'), std::string(140, 'p')))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER SHARED-VALUES-JSON\n", argv[0]);
    return 2;
  }
  root = argv[1];
  ContainerScan();
  IdentityBlocks();
  FrameReceive();
  SecureReceive();
  SharedValuesFiles(argv[2]);
  CommandLines();
  Cycles();
  PermitReplies();
  HistoryInputs();
  return 0;
}
