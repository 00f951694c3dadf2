// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux USB HID back end where the OS itself is the subject: hidapi
// enumerates without error (these machines have no hidraw devices and no
// /dev/uhid, so nothing is listed or opened), and the reader thread hands
// reports over whole, in order, and wakes the waiting host.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/linux/hid_reader.h"
#include "host/linux/linux_hid_bus.h"
#include "host/linux/linux_host.h"

namespace isp {
namespace {

// The tests exercise the bus and the reader separately. LinuxHidBus is enumerated and then
// dispatched into this recorder, which keeps arrivals and removals and counts the rest. HidReader
// gets a read function backed by a scripted source and a wake function, and the test takes the
// queued reports from its own thread. The source must outlive the reader, because the read
// function refers to it.
struct RecordingEvents : HidEvents {
  void HidArrived(const HidDeviceInfo& d) override { arrived.push_back(d); }
  void HidRemoved(const HidDeviceInfo& d) override { removed.push_back(d); }
  void HidChanged() override { ++changes; }
  void HidInput(uint64_t, std::span<const uint8_t>) override { ++inputs; }
  std::vector<HidDeviceInfo> arrived, removed;
  int changes = 0;
  int inputs = 0;
};

TEST(LinuxHidBus, EnumeratesWithoutError) {
  LinuxHost host;
  LinuxHidBus bus(&host);
  EXPECT_EQ(bus.Problem(), "");
  const std::vector<HidDeviceInfo> devices = bus.Enumerate();
  for (const HidDeviceInfo& d : devices) {
    // The loop may run over an empty list; whatever is listed must have a nonzero id and a path.
    EXPECT_NE(d.id, 0u);
    EXPECT_FALSE(d.path.empty());
  }
  // The first look reports what is there as arrivals, nothing else.
  RecordingEvents events;
  bus.Dispatch(events);
  // Holds only while no device is plugged in or out between Enumerate and Dispatch.
  EXPECT_EQ(events.arrived.size(), devices.size());
  EXPECT_TRUE(events.removed.empty());
  EXPECT_EQ(events.inputs, 0);
  // A device that is not there cannot be opened.
  HidDeviceInfo missing;
  missing.path = "/dev/hidraw-that-does-not-exist";
  EXPECT_EQ(bus.Open(missing), nullptr);
  // A path that cannot be opened gives length 0 instead of an error.
  EXPECT_EQ(HidrawOutputReportLength(missing.path), 0u);
}

// A device that answers reads from a script, as hid_read_timeout does.
struct ScriptedSource {
  // Returns a report's length, 0 when nothing came, or -1 when the device is gone. An empty report
  // in the script would look like a wait that ran out. The timeout argument is ignored.
  int Read(uint8_t* buffer, std::size_t size, int) {
    std::unique_lock<std::mutex> lock(mutex);
    if (next >= reports.size()) {
      if (goneAtEnd) return -1;
      // The lock is released before the sleep so that it is not held while idle. The sleep keeps a
      // reader that polls an exhausted script from spinning.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    const std::vector<uint8_t>& r = reports[next++];
    std::copy_n(r.begin(), std::min(size, r.size()), buffer);
    return static_cast<int>(r.size());
  }
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> reports;
  std::size_t next = 0;
  // Must be set before the reader is made, since the read function looks at it without the test
  // taking the mutex.
  bool goneAtEnd = false;
};

// The deadline turns lost reports into a short result that the caller's comparison catches, not
// into a hang. Take can hand over several reports at once, so the result may exceed count.
std::vector<std::vector<uint8_t>> TakeUntil(HidReader& reader, std::size_t count) {
  std::vector<std::vector<uint8_t>> all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (all.size() < count && std::chrono::steady_clock::now() < until) {
    for (auto& r : reader.Take()) all.push_back(std::move(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(HidReader, HandsReportsOverWholeAndInOrderAndWakes) {
  ScriptedSource source;
  for (int i = 0; i < 300; ++i) {
    // The fill byte wraps after 255, so report 256 holds zeros again like report 0, but neighbours
    // still differ and a swap between them shows.
    std::vector<uint8_t> report(64, static_cast<uint8_t>(i));
    report[0] = 1;
    source.reports.push_back(report);
  }
  std::atomic<int> wakes{0};
  std::vector<std::vector<uint8_t>> got;
  {
    HidReader reader([&source](uint8_t* b, std::size_t n, int t) { return source.Read(b, n, t); },
                     [&wakes] { ++wakes; });
    got = TakeUntil(reader, source.reports.size());
    // The exhausted script answers 0 by now, and such quiet reads must not count as a lost device.
    EXPECT_FALSE(reader.Gone());
  }
  EXPECT_EQ(got, source.reports);
  // One wake may stand for several reports, so no exact number is asked for.
  EXPECT_GE(wakes.load(), 1);
}

TEST(HidReader, GoneDeviceIsSeenAndWakesTheHost) {
  ScriptedSource source;
  source.reports = {{1, 0x80, 0x00, 0x01, 0x2B}};
  source.goneAtEnd = true;
  LinuxHost host;
  // Declared after the host and the source, so it is destroyed before them; both of its functions
  // refer to those objects.
  HidReader reader([&source](uint8_t* b, std::size_t n, int t) { return source.Read(b, n, t); },
                   [&host] { host.Wake(); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!reader.Gone() && std::chrono::steady_clock::now() < until) host.WaitForActivity(100);
  EXPECT_TRUE(reader.Gone());
  // The report read before the device went is still there to be taken.
  EXPECT_EQ(reader.Take().size(), 1u);
}

TEST(HidReader, FullQueueKeepsTheNewestReports) {
  ScriptedSource source;
  const std::size_t total = HidReader::kQueueLimit + 10;
  for (std::size_t i = 0; i < total; ++i) {
    // Bytes 1 and 2 carry the report's number, low byte first: number 300 becomes 0x2C, 0x01.
    source.reports.push_back({1, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
  }
  std::atomic<bool> done{false};
  HidReader reader(
      [&source, &done](uint8_t* b, std::size_t n, int t) {
        const int r = source.Read(b, n, t);
        // The source answers 0 only after its last report was read, so the flag tells the test
        // that the script is used up. Taking reports earlier would empty the queue before it could
        // overflow.
        if (r == 0) done = true;
        return r;
      },
      [] {});
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto kept = reader.Take();
  ASSERT_EQ(kept.size(), HidReader::kQueueLimit);
  EXPECT_EQ(kept.back(), source.reports.back());
  // With ten reports too many, numbers 0 to 9 are dropped and number 10 is the oldest kept.
  EXPECT_EQ(kept.front(), source.reports[total - HidReader::kQueueLimit]);
}

}  // namespace
}  // namespace isp
