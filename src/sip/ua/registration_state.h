#pragma once
// The registration states a line reports.

#include <QString>

namespace zadi::sip {

enum class RegistrationState { None, Registered, Unregistered, RegistrationFailed };

QString toString(RegistrationState state);

} // namespace zadi::sip
