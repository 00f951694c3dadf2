// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/isp_frame_reader.h"

#include <algorithm>

#include "sim/check_rotation.h"

namespace isp::sim {

namespace {

constexpr uint8_t kStuffing = 0x55;
constexpr uint8_t kEndMark = 0x69;
constexpr int kStartZeros = 3;
constexpr std::array<uint8_t, 5> kResync{0x00, 0x00, 0x01, 0x00, 0xBA};
constexpr uint8_t kCheckStartA = 0x31;
constexpr uint8_t kCheckStartB = 0xF7;

}  // namespace

// The check bytes are left alone here, as Push seeds them again at the next start.
void IspFrameReader::Reset() {
  state_ = State::Idle;
  zeroRun_ = 0;
  pendingZero_ = false;
  command_.clear();
  receivedCheckCount_ = 0;
}

// Slides the window by one raw byte, before stuffing is removed and whatever the state, so the run
// is also heard in the middle of a broken frame.
bool IspFrameReader::ResyncJustHeard(uint8_t wireByte) {
  std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
  recent_.back() = wireByte;
  return recent_ == kResync;
}

FrameEvent IspFrameReader::Push(uint8_t wireByte) {
  if (ResyncJustHeard(wireByte)) {
    Reset();
    recent_.fill(0xFF);
    return FrameEvent::Resync;
  }

  if (state_ == State::Idle) {
    // The zeros must be consecutive: any other byte sets the count back to 0.
    zeroRun_ = wireByte == 0 ? zeroRun_ + 1 : 0;
    if (zeroRun_ == kStartZeros) {
      state_ = State::Length;
      pendingZero_ = false;
      command_.clear();
      receivedCheckCount_ = 0;
      checkA_ = kCheckStartA;
      checkB_ = kCheckStartB;
    }
    return FrameEvent::None;
  }

  // A zero has no meaning until its successor is known: with 55 it is a data zero, with 69 after
  // both check bytes it is the end.
  if (pendingZero_) {
    pendingZero_ = false;
    if (wireByte == kStuffing) return TakeByte(0x00);
    if (wireByte == kEndMark && state_ == State::End) return Finish();
    if (wireByte == 0x00) {
      // Two zero bytes in a row: a new start is under way.
      const FrameEvent event = Abandon();
      // Abandon clears the run, so the count is set after it. One more zero then completes a new
      // start.
      zeroRun_ = 2;
      return event;
    }
    return Abandon();
  }
  if (wireByte == 0x00) {
    pendingZero_ = true;
    return FrameEvent::None;
  }
  return TakeByte(wireByte);
}

FrameEvent IspFrameReader::TakeByte(uint8_t wireByte) {
  // Every byte between the start and the end goes through the check bytes
  // in its plain form; only the length is sent unscrambled.
  auto addToCheck = [this](uint8_t plain) {
    // Both steps depend on the order of the bytes. A length of 0 takes the pair from 31, F7 to 6B,
    // A4.
    checkA_ = static_cast<uint8_t>(Rol8(checkA_) + plain + 9);
    checkB_ = Rol8(static_cast<uint8_t>(static_cast<uint8_t>(checkB_ + 0x5B) ^ plain));
  };
  switch (state_) {
    case State::Length:
      length_ = wireByte;
      addToCheck(length_);
      state_ = State::Body;
      return FrameEvent::None;
    case State::Body: {
      const uint8_t plain = scrambler_.Descramble(wireByte);
      // A length of 0 skips straight to the check bytes, which are descrambled like the command
      // but not added to the running check.
      if (command_.size() < length_) {
        command_.push_back(plain);
        addToCheck(plain);
      } else {
        receivedCheck_[static_cast<std::size_t>(receivedCheckCount_++)] = plain;
        if (receivedCheckCount_ == 2) state_ = State::End;
      }
      return FrameEvent::None;
    }
    default:
      return Abandon();  // a data byte where the end belongs
  }
}

FrameEvent IspFrameReader::Finish() {
  const bool good = receivedCheck_[0] == checkA_ && receivedCheck_[1] == checkB_;
  state_ = State::Idle;
  zeroRun_ = 0;
  if (!good) {
    command_.clear();
    return FrameEvent::Rejected;
  }
  return FrameEvent::Command;
}

FrameEvent IspFrameReader::Abandon() {
  state_ = State::Idle;
  zeroRun_ = 0;
  pendingZero_ = false;
  command_.clear();
  return FrameEvent::Rejected;
}

}  // namespace isp::sim
