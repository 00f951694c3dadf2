// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt_host.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "host/linux/linux_serial_device.h"

namespace isp {
namespace {

// A line that hung up keeps its descriptor readable for ever; tell it apart
// from real input.
bool HungUp(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

// The event loop ran this recently (a wait or a look for events): another
// look now finds at most what was posted since, and the next look or wait
// handles that within this time anyway. Steps that follow each other closely
// (a reply taken byte by byte) then cost no system call each.
constexpr qint64 kEventLookEveryNs = 1'000'000;

QtHost::~QtHost() = default;

uint32_t QtHost::TickCount() {
  return static_cast<uint32_t>(clock_.elapsed());
}

void QtHost::ProcessEvents() {
  if (loopRanNs_ >= 0 && clock_.nsecsElapsed() - loopRanNs_ < kEventLookEveryNs) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  loopRanNs_ = clock_.nsecsElapsed();
}

void QtHost::FollowPort() {
  const int fd = port_ != nullptr ? port_->Descriptor() : -1;
  if (fd == portFd_) return;
  portInput_.reset();
  portFd_ = fd;
  if (fd < 0) return;
  bytesReadAtWake_ = port_->BytesRead();
  portInput_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  portInput_->setEnabled(false);
  QObject::connect(portInput_.get(), &QSocketNotifier::activated, portInput_.get(),
                   [this] { PortActivated(); });
}

void QtHost::PortActivated() {
  // A notifier that fired rests until the next wait, so input left unread
  // cannot spin a wait.
  portInput_->setEnabled(false);
  if (port_ == nullptr) return;
  // The cycle reads what woke it, and a read of a line that hung up marks the
  // port gone by itself. Only a line that wakes a wait again while nobody read
  // from it is asked whether it hung up: a dead line would wake every wait.
  const uint64_t bytesRead = port_->BytesRead();
  if (bytesRead == bytesReadAtWake_ && HungUp(portFd_)) port_->NoteHangUp();
  bytesReadAtWake_ = bytesRead;
}

void QtHost::WaitForActivity(uint32_t maxMs) {
  // Either the bound, the port or any other event wakes the event loop, which
  // handles what woke it and returns.
  if (!bound_) {
    bound_ = std::make_unique<QTimer>();
    bound_->setSingleShot(true);
    bound_->setTimerType(Qt::PreciseTimer);
  }
  bound_->start(static_cast<int>(std::min<uint32_t>(maxMs, INT32_MAX)));
  FollowPort();
  if (portInput_) portInput_->setEnabled(true);
  for (auto& [watchedFd, notifiers] : others_) {
    if (notifiers.first) notifiers.first->setEnabled(true);
    if (notifiers.second) notifiers.second->setEnabled(true);
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The port is watched only while a wait sleeps: between waits its
  // descriptor may close.
  if (portInput_) portInput_->setEnabled(false);
  bound_->stop();
  loopRanNs_ = clock_.nsecsElapsed();
}

void QtHost::WatchDescriptor(int fd, short events) {
  UnwatchDescriptor(fd);
  auto make = [this](int watched, QSocketNotifier::Type type) {
    auto notifier = std::make_unique<QSocketNotifier>(watched, type);
    QSocketNotifier* raw = notifier.get();
    QObject::connect(raw, &QSocketNotifier::activated, raw, [this, raw, watched] {
      raw->setEnabled(false);
      ready_.insert(watched);
    });
    return notifier;
  };
  auto& notifiers = others_[fd];
  if ((events & POLLIN) != 0) notifiers.first = make(fd, QSocketNotifier::Read);
  if ((events & POLLOUT) != 0) notifiers.second = make(fd, QSocketNotifier::Write);
}

void QtHost::UnwatchDescriptor(int fd) {
  others_.erase(fd);
  ready_.erase(fd);
}

bool QtHost::TakeReadiness(int fd) { return ready_.erase(fd) > 0; }

void QtHost::Wake() {
  // A queued call is an event: it ends the event loop's wait from any thread.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

void QtHost::Sleep(uint32_t ms) { QThread::msleep(ms); }

uint32_t QtHost::Random(uint32_t range) {
  return range == 0 ? 0 : QRandomGenerator::global()->bounded(range);
}

}  // namespace isp
