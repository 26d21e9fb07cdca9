#pragma once
// The telephone links the desktop shell hands to the program: texts that begin, in any letter
// case, with "tel:", "sip:", "sips:" or "callto:".

#include <QString>

namespace zadi::host {

bool isShellLink(const QString& text);

} // namespace zadi::host
