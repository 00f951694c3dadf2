// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/dialog_guard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace isp::test {

std::string DialogGuard::Describe(const QWidget& dialog) {
  return std::string(dialog.metaObject()->className()) + " \"" + dialog.windowTitle().toStdString() + "\"";
}

void DialogGuard::OnTestStart(const ::testing::TestInfo&) {
  watcher_ = new Watcher;
  qApp->installEventFilter(watcher_);
}

void DialogGuard::OnTestEnd(const ::testing::TestInfo&) {
  delete watcher_;  // removes the filter and with it every running timer
  watcher_ = nullptr;
}

bool DialogGuard::Watcher::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow() || !widget->isModal()) return false;
  const unsigned shown = ++showings_[widget];
  if (event->type() == QEvent::Show) {
    // A timer owned by the watcher dies with it at the test's end, without
    // leaving a posted event behind that would wake the next test's waits.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    QPointer<QWidget> dialog(widget);
    QObject::connect(timer, &QTimer::timeout, this, [this, dialog, shown] {
      if (dialog) Expire(dialog, shown);
    });
    timer->start(limitMs_);
  }
  return false;
}

void DialogGuard::Watcher::Expire(QWidget* dialog, unsigned shown) {
  if (showings_[dialog] != shown || !dialog->isVisible()) return;
  ADD_FAILURE() << "the dialog " << Describe(*dialog) << " was left open for " << limitMs_
                << " ms; closed by the dialog guard";
  if (auto* modal = qobject_cast<QDialog*>(dialog)) {
    modal->done(QDialog::Rejected);
  } else {
    dialog->close();
  }
}

}  // namespace isp::test
