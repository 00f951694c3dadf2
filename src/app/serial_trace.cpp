// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/serial_trace.h"

#include <algorithm>

#include "app/json_events.h"

namespace isp {
namespace {

constexpr char kLowerHexDigits[] = "0123456789abcdef";
constexpr int kWordBytes = 4;

// Shifting works on the value, so the host's own byte order plays no part: 0x01020304 gives 04 03
// 02 01, then 01 02 03 04.
void AddWord(std::vector<ByteString>& out, uint32_t value) {
  ByteString little(kWordBytes);
  for (int i = 0; i < kWordBytes; ++i) little[static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  ByteString big(little.rbegin(), little.rend());
  out.push_back(std::move(little));
  out.push_back(std::move(big));
}

void AddBytes(std::vector<ByteString>& out, std::span<const uint8_t> bytes) {
  // Values that are not set are empty and drop out here as well.
  if (bytes.size() >= kMinSecretBytes) out.emplace_back(bytes.begin(), bytes.end());
}

void AddText(std::vector<ByteString>& out, const std::string& text) {
  AddBytes(out, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The secret that starts at `at`, longest first; 0 when none.
std::size_t SecretAt(std::span<const uint8_t> bytes, std::size_t at, const std::vector<ByteString>& secrets) {
  // The first match is the longest only because the list comes sorted from SecretByteStrings. `at`
  // must not exceed the size, or the unsigned subtraction wraps.
  for (const ByteString& secret : secrets) {
    if (secret.size() <= bytes.size() - at && std::equal(secret.begin(), secret.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      return secret.size();
    }
  }
  return 0;
}

}  // namespace

std::vector<ByteString> SecretByteStrings(const SharedValues& v) {
  std::vector<ByteString> out;
  for (uint32_t word : {v.containerKeySeed, v.containerCheckSeed, v.pageValueSeed, v.scramblerC1, v.scramblerC2,
                        v.openingKey, v.messageCheckSeed, v.serialWriteTransform.xorValue,
                        v.serialWriteTransform.addValue, v.optionRegsCheckTransform.xorValue,
                        v.optionRegsCheckTransform.addValue}) {
    AddWord(out, word);
  }
  AddBytes(out, v.announce2Message);
  AddBytes(out, v.transmitKey);
  AddBytes(out, v.receiveKey);
  AddBytes(out, v.scrambleTable);
  for (const std::string* text : {&v.queryPhrase, &v.identificationPhrase, &v.releasePhrase, &v.answerPhrase,
                                  &v.serviceMarkerText}) {
    AddText(out, *text);
  }
  for (const auto& [type, e] : v.entry) {
    for (const ByteString* bytes : {&e.key, &e.keyB, &e.entryMessage, &e.fastEntryMessage, &e.relayMessage,
                                    &e.entrySequence, &e.ispRequest, &e.wakeRequest, &e.expectedAnswer,
                                    &e.entryPrefix}) {
      AddBytes(out, *bytes);
    }
  }
  // Longest first, so that a value containing another is masked whole.
  std::sort(out.begin(), out.end(), [](const ByteString& a, const ByteString& b) { return a.size() > b.size(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string MaskedHex(std::span<const uint8_t> bytes, const std::vector<ByteString>& secrets) {
  std::string text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (!text.empty()) text += ' ';
    const std::size_t secret = SecretAt(bytes, at, secrets);
    if (secret != 0) {
      text += "<secret " + std::to_string(secret) + " bytes>";
      at += secret;
      continue;
    }
    text += kLowerHexDigits[bytes[at] >> 4];
    text += kLowerHexDigits[bytes[at] & 0x0F];
    ++at;
  }
  return text;
}

TracingSerialDevice::TracingSerialDevice(SerialDevice& inner, std::vector<ByteString> secrets)
    : inner_(inner), secrets_(std::move(secrets)) {
  // Taken from the member, as the parameter has been moved from. Note holds back this many bytes
  // when it cuts a long record.
  for (const ByteString& s : secrets_) longestSecret_ = std::max(longestSecret_, s.size());
}

// The last gathered bytes go out here, so a file that is set must outlive this object.
TracingSerialDevice::~TracingSerialDevice() { Flush(); }

void TracingSerialDevice::SetEnabled(bool on) {
  // Bytes gathered while tracing was on are still written; WriteRecord tests the file, not the
  // switch.
  if (!on) Flush();
  enabled_ = on;
}

void TracingSerialDevice::Line(std::string_view text) {
  if (Active()) file_->Append(UtcTimestamp() + " " + std::string(text));
}

bool TracingSerialDevice::Open(const std::string& name, SerialSettings settings) {
  Flush();
  const bool ok = inner_.Open(name, settings);
  if (Active()) {
    const std::string parity = settings.parity == Parity::Even ? "E" : settings.parity == Parity::Odd ? "O" : "N";
    Line("open " + name + " " + std::to_string(settings.baud) + " " + parity + "81" +
         (ok ? std::string() : " failed: " + inner_.OpenProblem()));
  }
  return ok;
}

void TracingSerialDevice::Close() {
  Flush();
  // Asked before the inner port closes, so closing a port that is not open writes no line.
  if (inner_.IsOpen()) Line("close");
  inner_.Close();
}

std::size_t TracingSerialDevice::Read(std::span<uint8_t> out) {
  const std::size_t got = inner_.Read(out);
  // An empty read is not noted, so polling does not break up a record.
  if (got > 0) Note(Direction::FromDevice, out.first(got));
  return got;
}

bool TracingSerialDevice::Write(std::span<const uint8_t> bytes) {
  const bool ok = inner_.Write(bytes);
  // The bytes are noted even when the write fails; the failure line then follows them.
  Note(Direction::ToDevice, bytes);
  if (!ok) {
    Flush();
    Line("write failed");
  }
  return ok;
}

void TracingSerialDevice::Note(Direction direction, std::span<const uint8_t> bytes) {
  if (!Active() || bytes.empty()) return;
  // The flush comes before direction_ changes, since WriteRecord takes the arrow from it.
  if (direction != direction_) Flush();
  direction_ = direction;
  if (gathered_.empty()) gatheredAt_ = UtcTimestamp();
  gathered_.insert(gathered_.end(), bytes.begin(), bytes.end());
  if (gathered_.size() < kTraceRecordBytes + longestSecret_) return;
  // Write all but a tail that could still be the start of a secret; a secret
  // that straddles the cut moves the cut past its end.
  std::size_t cut = gathered_.size() - longestSecret_;
  // With a longest secret of 16 and 272 bytes gathered, the cut starts at 256; a 16-byte secret at
  // offset 250 moves it to 266, and 6 bytes stay. A secret that starts before the cut always fits
  // in what is gathered, so the search sees it whole.
  for (std::size_t at = 0; at < cut;) {
    const std::size_t secret = SecretAt(gathered_, at, secrets_);
    at += secret == 0 ? 1 : secret;
    if (at > cut) cut = at;
  }
  WriteRecord(cut);
}

void TracingSerialDevice::WriteRecord(std::size_t count) {
  if (count == 0) return;
  const std::string_view arrow = direction_ == Direction::ToDevice ? "->" : "<-";
  if (file_ != nullptr && !file_->Failed()) {
    file_->Append(gatheredAt_ + " " + std::string(arrow) + " " +
                  MaskedHex(std::span(gathered_.data(), count), secrets_));
  }
  // Erased even when the file is gone or has failed, so old bytes cannot turn up in a later
  // record. Bytes that stay get the time of the cut.
  gathered_.erase(gathered_.begin(), gathered_.begin() + static_cast<std::ptrdiff_t>(count));
  gatheredAt_ = UtcTimestamp();
}

void TracingSerialDevice::Flush() { WriteRecord(gathered_.size()); }

}  // namespace isp
