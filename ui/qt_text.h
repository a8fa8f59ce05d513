#pragma once
// The one place the program's CP932 texts and paths meet Qt's strings.
#include <QString>
#include <string>
#include <string_view>

#include "platform/cp932.h"

inline QString UiText(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }
inline std::string SystemText(const QString& text) { return platform::Utf8ToCp932(text.toStdString()); }
