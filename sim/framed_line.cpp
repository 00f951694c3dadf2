// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/framed_line.h"

namespace isp::sim {

FramedLine::FramedLine(LinkSetup setup, Hear hear) : setup_(std::move(setup)), hear_(std::move(hear)) {
  // Read from setup_ since the parameter has been moved from. relay_ exists only for this framing,
  // which lets FromTool use it unchecked.
  if (setup_.framing == LinkFraming::XnRelay) relay_.emplace(setup_.xnFlag, setup_.relayMessage);
}

void FramedLine::HearAll(std::span<const uint8_t> message) {
  for (uint8_t byte : message) hear_(byte);
}

void FramedLine::FromTool(uint8_t byte) {
  switch (setup_.framing) {
    case LinkFraming::Raw:
      hear_(byte);
      break;
    case LinkFraming::HexLine:
      switch (hexReader_.Push(byte)) {
        case HexLineReader::Event::Line:
          ++linesTaken_;
          HearAll(hexReader_.Payload());
          break;
        case HexLineReader::Event::Rejected:
          ++linesRefused_;
          break;
        case HexLineReader::Event::None:
          break;
      }
      break;
    case LinkFraming::XnRelay:
      relay_->Push(byte, [this](std::span<const uint8_t> message) { HearAll(message); });
      break;
  }
}

void FramedLine::Listen(SerialSettings settings) {
  if (line_) line_->Listen(settings);
}

void FramedLine::Send(std::span<const uint8_t> bytes) {
  if (!line_) return;
  // Each answer leaves as hex lines of its own; the relay passes answers back as they are.
  if (setup_.framing == LinkFraming::HexLine) {
    line_->Send(HexReplyLines(bytes));
  } else {
    line_->Send(bytes);
  }
}

void FramedLine::CallAt(uint64_t timeUs, std::function<void()> action) {
  // Without an attached line the action is discarded and will not run later.
  if (line_) line_->CallAt(timeUs, std::move(action));
}

void FramedLine::Unplug() {
  if (line_) line_->Unplug();
}

void FramedLine::Vanish() {
  if (line_) line_->Vanish();
}

void FramedLine::Reappear() {
  if (line_) line_->Reappear();
}

}  // namespace isp::sim
