// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/window_messages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace isp {
namespace {

QtMessageHandler previousHandler = nullptr;

void QuietMessageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
    return;
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

// Call this once: a second call would make the filter its own previous handler, and it would
// recurse without end.
void InstallQuietMessageFilter() { previousHandler = qInstallMessageHandler(QuietMessageFilter); }

}  // namespace isp
