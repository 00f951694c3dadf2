// SPDX-License-Identifier: GPL-2.0-or-later
// ISP command send: the ISP command frame with its stream scrambler, check
// bytes and zero stuffing, and the key exchange that starts the scrambler.

#include <algorithm>
#include <bit>
#include <vector>

#include "link/frame_codec.h"
#include "link/keep_alive.h"
#include "link/link.h"

namespace isp {
namespace {

// A frame is handed to SendFrame in pieces once it holds more than this.
constexpr std::size_t kPieceThreshold = 248;
// A piece leaves once it passes the threshold, by at most one stuffed pair;
// the last one holds at most the threshold, then the two check bytes stuffed
// and the frame's end. Room for the larger from the start: one allocation
// per frame.
constexpr std::size_t kLargestPiece = kPieceThreshold + 2 * 2 + std::size(kIspFrameEnd);

constexpr uint8_t kResyncBytes[] = {0x00, 0x00, 0x01, 0x00, 0xBA};
constexpr int kResyncRepeats = 3;
constexpr uint32_t kRelayPauseMs = 125;
constexpr uint8_t kKeyCommand = 0xC4;
constexpr uint32_t kKeyAnswerMs = 1200;
constexpr int kKeyRounds = 4;

uint8_t KeyByte(uint32_t key, int index) { return static_cast<uint8_t>(key >> (8 * index)); }

}  // namespace

void Link::SendCommand(std::span<const uint8_t> command) {
  if (state_.KeepAliveTicks != 0) state_.KeepAliveTicks = kKeepAliveRearm;
  command = command.first(std::min(command.size(), kMaxMessageLength));

  const DeviceTypeRow& row = Row();
  if (row.IsHid()) {
    hid_.Send(command);
    return;
  }
  if (row.framing == Framing::Bus) {
    SendFrame(command, 0);
    return;
  }

  IspCheckBytes check;
  std::vector<uint8_t> out;
  out.reserve(kLargestPiece);
  out.assign(std::begin(kIspFrameStart), std::end(kIspFrameStart));
  const auto length = static_cast<uint8_t>(command.size());
  for (std::size_t i = 0; i <= command.size(); ++i) {
    const uint8_t plain = i == 0 ? length : command[i - 1];
    AppendStuffed(out, i == 0 ? length : Scramble(plain));
    check.Add(plain);
    if (out.size() > kPieceThreshold) {
      // The device sees one continuous stream; long commands leave in pieces.
      SendFrame(out, 0);
      out.clear();
    }
  }
  AppendStuffed(out, Scramble(check.a));
  AppendStuffed(out, Scramble(check.b));
  out.insert(out.end(), std::begin(kIspFrameEnd), std::end(kIspFrameEnd));
  SendFrame(out, 0);
}

uint8_t Link::Scramble(uint8_t plain) {
  if (!state_.ScramblerOn) return plain;
  uint32_t& key = state_.PassRandom;
  uint8_t y = plain ^ KeyByte(key, 0);
  y = static_cast<uint8_t>(y + KeyByte(key, 1));
  y ^= KeyByte(key, 2);
  y = static_cast<uint8_t>(y + KeyByte(key, 3));
  key = std::rotl(~key + values_.scramblerC1, 3) + plain;
  return y;
}

bool Link::KeyExchange() {
  state_.ScramblerOn = true;
  // HID devices, 109 and 193..207 (the converter connected directly too):
  // the row of the effective type carries the set.
  const DeviceTypeRow& row = Row();
  if (row.IsHid() || row.Has(kUnscrambled)) {
    state_.ScramblerOn = false;
    return false;
  }

  bool acknowledged = false;
  for (int round = 0; round < kKeyRounds && !acknowledged; ++round) {
    state_.ScramblerOn = false;
    for (int i = 0; i < kResyncRepeats; ++i) {
      SendFrame(kResyncBytes, 0);
      // The relay needs a pause between frames, connected directly or not.
      if (row.framing == Framing::XnRelay) host_.Sleep(kRelayPauseMs);
    }
    state_.PassRandom += values_.scramblerC2;
    const uint32_t key = state_.PassRandom;
    const uint8_t keyCommand[] = {kKeyCommand, KeyByte(key, 0), KeyByte(key, 1),
                                  KeyByte(key, 2), KeyByte(key, 3)};
    // What came before the key (a prompt the boot loader repeated, a late
    // answer of an earlier round) is not its answer.
    ForgetReceived();
    SendCommand(keyCommand);
    state_.Countdown = kKeyAnswerMs;
    const std::optional<uint8_t> answer = AwaitByte();
    acknowledged = answer == kAcknowledge;
    if (state_.StopRequest) break;
    observer_->KeyExchanged(round + 1, acknowledged);
  }
  state_.ScramblerOn = true;
  return acknowledged;
}

}  // namespace isp
