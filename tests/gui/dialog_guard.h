#pragma once
// A guard for the window tests: a dialog that stays open longer than the
// guard's limit fails the running test, naming the dialog, and is closed, so a
// test whose answering code stopped early (a failed ASSERT inside a timer)
// fails in seconds instead of leaving a modal loop running for ever.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>

namespace isp::test {

class DialogGuard : public ::testing::EmptyTestEventListener {
 public:
  // Longer than any dialog of a test stays up by design.
  static constexpr int kDefaultLimitMs = 5000;
  static constexpr int kPollMs = 50;

  // The limit in force until the returned scope ends (for the guard's own test).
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
  void Check();

  static inline int limitMs_ = kDefaultLimitMs;
  QTimer* timer_ = nullptr;
  QPointer<QWidget> watched_;
  QElapsedTimer openFor_;
};

}  // namespace isp::test
