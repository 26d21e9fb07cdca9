#pragma once
// A TURN server (coturn) for the test process's private network: listens on 127.0.0.1 over
// UDP and TCP (3478) and TLS (5349, a certificate made for the run), with one long-term user.
// Stopped by its process id, and its folder removed, when the object goes.

#include <string>
#include <sys/types.h>

namespace zadi::media::test {

class TurnRelay {
public:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPassword = "s3cret:@/";
    static constexpr int kPort = 3478;
    static constexpr int kTlsPort = 5349;

    TurnRelay();
    ~TurnRelay();
    TurnRelay(const TurnRelay&) = delete;
    TurnRelay& operator=(const TurnRelay&) = delete;

    // Empty when it runs, else what went wrong.
    const std::string& problem() const { return problem_; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    std::string problem_;
};

} // namespace zadi::media::test
