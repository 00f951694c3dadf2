#include "gui/dialog_guard.h"

#include <QApplication>
#include <QDialog>

namespace isp::test {

std::string DialogGuard::Describe(const QWidget& dialog) {
  return std::string(dialog.metaObject()->className()) + " \"" + dialog.windowTitle().toStdString() + "\"";
}

void DialogGuard::OnTestStart(const ::testing::TestInfo&) {
  watched_.clear();
  timer_ = new QTimer;
  QObject::connect(timer_, &QTimer::timeout, [this] { Check(); });
  timer_->start(kPollMs);
}

void DialogGuard::OnTestEnd(const ::testing::TestInfo&) {
  delete timer_;
  timer_ = nullptr;
  watched_.clear();
}

void DialogGuard::Check() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != watched_) {
    watched_ = modal;
    openFor_.start();
    return;
  }
  if (modal == nullptr || openFor_.elapsed() < limitMs_) return;

  ADD_FAILURE() << "the dialog " << Describe(*modal) << " was left open for " << openFor_.elapsed()
                << " ms; closed by the dialog guard";
  watched_.clear();
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->done(QDialog::Rejected);
  } else {
    modal->close();
  }
}

}  // namespace isp::test
