#pragma once
// The running program: builds every service in start-up order, shows the window and wires the
// desktop around it. Lives from after the toolkit's application object until the event loop
// ends.

#include "app/models/sip_account.h"

#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace zadi::app {

class Launch;

// The accounts of a provisioning text file (the --provision option; none for an empty path),
// or the message to show when it holds none.
std::variant<QList<SipAccount>, QString> readProvisioning(const QString& path);

class Program {
public:
    // `launch` has begun: it knows the profile and takes the window once it exists.
    // `provisioned`: accounts to add to the stored ones at start.
    Program(Launch& launch, QList<SipAccount> provisioned);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False when the window could not be made.
    bool started() const;

    // Everything the program is made of, in start-up order (program.cpp).
    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

} // namespace zadi::app
