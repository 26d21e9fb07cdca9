#pragma once
// The running program: builds every service in start-up order, shows the window and wires the
// desktop around it. Lives from after the toolkit's application object until the event loop
// ends.

#include <memory>

namespace zadi::app {

class Launch;

class Program {
public:
    // `launch` has begun: it knows the profile and the --provision text, whose accounts join
    // the stored ones at start, and takes the window once it exists.
    explicit Program(Launch& launch);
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
