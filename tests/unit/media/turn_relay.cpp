/*
 * Runs a coturn process for as long as a TurnRelay object lives. The constructor makes a temporary
 * folder and a certificate, spawns the server and waits until its plain and TLS ports accept TCP
 * connections. A step that fails is recorded in problem_ instead of being thrown, so a test has to
 * check problem() before it uses the relay. The destructor goes by the same state: pid_ tells
 * whether there is a process to stop, problem_ whether the folder may go.
 */
#include "turn_relay.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zadi::media::test {

namespace {

// Probes by opening a TCP connection to loopback and closing it at once; UDP is not tried.
bool listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TurnRelay::TurnRelay() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zadi-turn.XXXXXX";
    folder_ = mkdtemp(pattern);
    const std::string cert = folder_ + "/cert.pem";
    const std::string key = folder_ + "/key.pem";
    // Waits for openssl to exit, so both files exist before the server is started with their
    // paths.
    if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=relay.test "
                     "-keyout '" +
                     key + "' -out '" + cert + "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        problem_ = "openssl could not make the relay's certificate";
        return;
    }
    std::vector<std::string> args{"turnserver",
                                  "-n",
                                  "--listening-ip=127.0.0.1",
                                  "--relay-ip=127.0.0.1",
                                  "--listening-port=" + std::to_string(kPort),
                                  "--tls-listening-port=" + std::to_string(kTlsPort),
                                  "--min-port=49160",
                                  "--max-port=49400",
                                  "--lt-cred-mech",
                                  std::string("--user=") + kUser + ":" + kPassword,
                                  "--realm=zadi.test",
                                  "--allow-loopback-peers",
                                  "--no-cli",
                                  "--no-dtls",
                                  "--cert=" + cert,
                                  "--pkey=" + key,
                                  "--userdb=" + folder_ + "/turndb",
                                  "--pidfile=" + folder_ + "/turn.pid",
                                  "--log-file=" + folder_ + "/turn.log",
                                  "--simple-log"};
    // The pointers lead into the strings of `args`, so that vector must not change or go away
    // before the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Order matters: descriptor 1 is opened on /dev/null first, then 2 becomes a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "turnserver", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) {
        problem_ = "turnserver (coturn) could not be started";
        return;
    }
    // Up to 200 pauses of 25 ms, about 5 seconds, plus the time of the probes.
    for (int i = 0; i < 200 && !(listening(kPort) && listening(kTlsPort)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!listening(kPort) || !listening(kTlsPort))
        problem_ = "turnserver did not listen (see " + folder_ + "/turn.log)";
}

TurnRelay::~TurnRelay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child, and so holds back the removal of the folder until the server has ended.
        waitpid(pid_, nullptr, 0);
    }
    // After a failure the folder stays, because the message may point to turn.log inside it.
    if (problem_.empty())
        std::system(("rm -rf '" + folder_ + "'").c_str());
}

} // namespace zadi::media::test
