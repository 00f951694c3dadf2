// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Texts cross between the core and the widgets as single-byte characters, one
// byte per character, as the devices and the packages write them.

#include <QString>

#include <string>
#include <string_view>

namespace isp {

inline QString ToQt(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) { return text.toLatin1().toStdString(); }

// The core ends lines in CR LF; widgets break lines at LF alone.
inline QString ToQtLines(std::string_view text) {
  QString converted = ToQt(text);
  converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return converted;
}

}  // namespace isp
