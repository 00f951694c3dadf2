// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A guard for the window tests: a dialog that stays open longer than the
// guard's limit fails the running test, naming the dialog, and is closed, so a
// test whose answering code stopped early (a failed ASSERT inside a timer)
// fails in seconds instead of leaving a modal loop running for ever.
//
// The guard only watches: it sees dialogs appear through an event filter and
// runs a timer only while one is up, so it never wakes a wait of the code
// under test when no dialog is open.

#include <gtest/gtest.h>

#include <QObject>

#include <map>
#include <string>

class QWidget;

namespace isp::test {

class DialogGuard : public ::testing::EmptyTestEventListener {
 public:
  // Longer than any dialog of a test stays up by design.
  static constexpr int kDefaultLimitMs = 5000;

  // The limit in force until the scope ends (for the guard's own test).
  class LimitScope {
   public:
    explicit LimitScope(int limitMs) : saved_(limitMs_) { limitMs_ = limitMs; }
    ~LimitScope() { limitMs_ = saved_; }
    LimitScope(const LimitScope&) = delete;
    LimitScope& operator=(const LimitScope&) = delete;

   private:
    int saved_;
  };

  // What the failure names: the dialog's class and its title.
  static std::string Describe(const QWidget& dialog);

  void OnTestStart(const ::testing::TestInfo&) override;
  void OnTestEnd(const ::testing::TestInfo&) override;

 private:
  class Watcher : public QObject {
   public:
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    void Expire(QWidget* dialog, unsigned shown);
    // How often each dialog has been shown or hidden: a timer belongs to one showing.
    std::map<QWidget*, unsigned> showings_;
  };

  static inline int limitMs_ = kDefaultLimitMs;
  Watcher* watcher_ = nullptr;
};

}  // namespace isp::test
