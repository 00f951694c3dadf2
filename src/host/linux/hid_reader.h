// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Input reports of an opened USB HID device, read on a thread of their own
// and handed to the cycle's thread whole: the reader queues each report under
// a lock and wakes the host's wait; the pump takes what is queued.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace isp {

class HidReader {
 public:
  // Reads one report into `buffer` within `timeoutMs`: its length, 0 when
  // none came, below 0 when the device is gone.
  using ReadFn = std::function<int(uint8_t* buffer, std::size_t size, int timeoutMs)>;

  // Starts reading at once; `wake` ends the host's current wait (any thread).
  HidReader(ReadFn read, std::function<void()> wake);
  ~HidReader();
  HidReader(const HidReader&) = delete;
  HidReader& operator=(const HidReader&) = delete;

  // The reports read since the last call, in their order.
  std::vector<std::vector<uint8_t>> Take();
  // The device stopped answering reads (unplugged).
  bool Gone() const { return gone_.load(); }

  // Reports held at most; a cycle that takes none for long loses the oldest.
  static constexpr std::size_t kQueueLimit = 1024;
  // How often the thread looks at the stop request while no report comes.
  static constexpr int kReadTimeoutMs = 50;
  static constexpr std::size_t kReportBufferSize = 1024;

 private:
  void Run();

  ReadFn read_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> queue_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> gone_{false};
  std::thread thread_;
};

}  // namespace isp
