/*
 * Compares only the prefix, colon included: "TEL:123" passes, "telephone" does not, and the rest
 * goes unchecked.
 */
#include "host/shell_link.h"

namespace zadi::host {

bool isShellLink(const QString& text) {
    for (const char* scheme : {"tel:", "sip:", "sips:", "callto:"}) {
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace zadi::host
