// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/hid_reader.h"

namespace isp {

HidReader::HidReader(ReadFn read, std::function<void()> wake)
    : read_(std::move(read)), wake_(std::move(wake)), thread_([this] { Run(); }) {}

HidReader::~HidReader() {
  // With no report coming, the join waits out one read timeout, up to 50 ms.
  stop_ = true;
  thread_.join();
}

void HidReader::Run() {
  std::vector<uint8_t> buffer(kReportBufferSize);
  while (!stop_) {
    const int n = read_(buffer.data(), buffer.size(), kReadTimeoutMs);
    if (n < 0) {
      // Set before waking, so the woken thread sees it.
      gone_ = true;
      wake_();
      return;
    }
    if (n == 0) continue;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.size() >= kQueueLimit) queue_.pop_front();
      queue_.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    wake_();
  }
}

std::vector<std::vector<uint8_t>> HidReader::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<uint8_t>> all(std::make_move_iterator(queue_.begin()),
                                        std::make_move_iterator(queue_.end()));
  queue_.clear();
  return all;
}

}  // namespace isp
