// SPDX-License-Identifier: GPL-2.0-or-later
// The host of a run without a screen: Qt's events wait for a paced look
// instead of running at every step of a wait.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "ui/headless_host.h"

namespace isp::test {
namespace {

constexpr uint32_t kHourMs = 3'600'000;

// Queues work for Qt's event loop, as a timer or a deferred call would.
void QueueCount(int& ran) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ++ran; }, Qt::QueuedConnection);
}

TEST(HeadlessHost, QtEventsRunAtTheFirstLookThenOncePerPace) {
  HeadlessHost host(kHourMs);
  int ran = 0;
  QueueCount(ran);
  host.ProcessEvents();
  EXPECT_EQ(ran, 1) << "the first look runs what is queued";
  QueueCount(ran);
  for (int step = 0; step < 50; ++step) host.ProcessEvents();
  EXPECT_EQ(ran, 1) << "steps within the pace leave Qt's loop alone";
  EXPECT_EQ(host.EventLooks(), 1u);
  QCoreApplication::processEvents();  // leaves nothing queued for the next test
  EXPECT_EQ(ran, 2);
}

TEST(HeadlessHost, QtEventsRunAtEveryStepWhenThePaceIsZero) {
  HeadlessHost host(0);
  int ran = 0;
  for (int step = 1; step <= 3; ++step) {
    QueueCount(ran);
    host.ProcessEvents();
    EXPECT_EQ(ran, step);
  }
  EXPECT_EQ(host.EventLooks(), 3u);
}

TEST(HeadlessHost, QtEventsRunOnceThePaceHasPassed) {
  constexpr uint32_t kPaceMs = 20;
  HeadlessHost host(kPaceMs);
  int ran = 0;
  host.ProcessEvents();
  QueueCount(ran);
  const uint32_t start = host.TickCount();
  // A quiet wait lets the pace pass; the queued call does not end it early.
  while (host.TickCount() - start <= kPaceMs) host.WaitForActivity(kPaceMs);
  EXPECT_EQ(ran, 0) << "a wait does not run Qt's events";
  host.ProcessEvents();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace isp::test
