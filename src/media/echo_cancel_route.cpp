#include "echo_cancel_route.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cctype>
#include <unistd.h>

namespace zadi::media {

namespace {

// Runs one request against the sound server and waits for its answer (a few milliseconds).
class ServerConnection {
public:
    ServerConnection()
        : loop_(pa_threaded_mainloop_new()) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "call echo canceller");
        // The callback only wakes the constructor, which reads the state itself.
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            loop_);
        pa_threaded_mainloop_start(loop_);
        pa_threaded_mainloop_lock(loop_);
        // Connects to a running server only; none is started for this.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            // The state is read before each wait and under the lock, so a change that came earlier
            // is not missed. Waiting releases the lock, which lets the loop's thread go on.
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context_);
                if (state == PA_CONTEXT_READY) {
                    ready_ = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state))
                    break;
                pa_threaded_mainloop_wait(loop_);
            }
        }
        pa_threaded_mainloop_unlock(loop_);
    }

    // The context is dropped under the lock because the loop's thread still runs. The lock must be
    // released before the stop, which joins that thread and would otherwise deadlock.
    ~ServerConnection() {
        pa_threaded_mainloop_lock(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    bool ready() const { return ready_; }

    // Loads a module; PA_INVALID_INDEX when refused, with the server's error in `error`.
    unsigned load(const std::string& name, const std::string& arguments, std::string& error) {
        Wait wait(loop_);
        run(wait, [&] {
            return pa_context_load_module(
                context_, name.c_str(), arguments.c_str(),
                [](pa_context* context, uint32_t index, void* data) {
                    auto* w = static_cast<Wait*>(data);
                    w->index = index;
                    // The error text is copied here, while the context's error still belongs to
                    // this request.
                    if (index == PA_INVALID_INDEX)
                        w->error = pa_strerror(pa_context_errno(context));
                    w->finish();
                },
                &wait);
        });
        error = wait.error;
        return wait.index;
    }

    void unload(unsigned index) {
        Wait wait(loop_);
        run(wait, [&] {
            return pa_context_unload_module(
                context_, index,
                [](pa_context*, int, void* data) { static_cast<Wait*>(data)->finish(); }, &wait);
        });
    }

private:
    // What a server callback hands back to the thread that waits for it.
    struct Wait {
        explicit Wait(pa_threaded_mainloop* mainLoop)
            : loop(mainLoop) {}
        pa_threaded_mainloop* loop;
        unsigned index = PA_INVALID_INDEX;
        std::string error;
        bool done = false;
        void finish() {
            done = true;
            pa_threaded_mainloop_signal(loop, 0);
        }
    };

    // Starts a server operation under the loop's lock and blocks until its callback finished.
    template <typename Start> void run(Wait& wait, Start start) {
        pa_threaded_mainloop_lock(loop_);
        pa_operation* op = start();
        // Other signals, such as a context state change, can wake this thread too, so `done` is
        // checked again each time. The operation's state ends the wait when it is cancelled
        // without a callback, as on a lost connection. A null operation skips the wait and leaves
        // `wait` at its defaults, so load() returns PA_INVALID_INDEX with an empty error.
        while (op && !wait.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop_);
        if (op)
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
    }

    pa_threaded_mainloop* loop_;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

// Device names go into a module argument line: only the characters sound servers use in names.
bool safeName(const std::string& name) {
    // An empty name passes and later means the server's default. A space or a quote fails, since
    // it could end the value and add another argument.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
              c == ':'))
            return false;
    return true;
}

} // namespace

std::unique_ptr<EchoCancelRoute>
EchoCancelRoute::create(const std::string& capture, const std::string& playout,
                        bool noiseSuppression, bool autoGainControl, std::string& refusal) {
    if (!safeName(capture) || !safeName(playout)) {
        refusal = "a device name it cannot take";
        return nullptr;
    }
    ServerConnection server;
    if (!server.ready()) {
        refusal = "no sound server";
        return nullptr;
    }
    static std::atomic<unsigned> counter{0};
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(++counter);
    const std::string source = "call_ec_source_" + tag;
    const std::string sink = "call_ec_sink_" + tag;
    // adjust_threshold=1: the server re-aligns speaker and microphone once they drift 1 ms apart
    // rather than 5. When the call's speaker stream opens, the server can misjudge the alignment
    // by years and then throw away every speaker sample it would cancel with; only a re-alignment
    // ends that, and with 5 ms it may never come: the echo then goes through untouched for the
    // whole call (seen 1 run in 3 under load, none in 14 with 1 ms).
    std::string arguments =
        "aec_method=webrtc use_master_format=1 adjust_threshold=1 source_name=" + source +
        " sink_name=" + sink + " aec_args=\"noise_suppression=" + (noiseSuppression ? "1" : "0") +
        " analog_gain_control=0 digital_gain_control=" + (autoGainControl ? "1" : "0") + "\"";
    if (!capture.empty())
        arguments += " source_master=" + capture;
    if (!playout.empty())
        arguments += " sink_master=" + playout;
    std::string error;
    const unsigned module = server.load("module-echo-cancel", arguments, error);
    if (module == PA_INVALID_INDEX) {
        refusal = "module-echo-cancel refused: " + error;
        return nullptr;
    }
    return std::unique_ptr<EchoCancelRoute>(new EchoCancelRoute(module, source, sink));
}

EchoCancelRoute::EchoCancelRoute(unsigned module, std::string source, std::string sink)
    : module_(module)
    , source_(std::move(source))
    , sink_(std::move(sink)) {}

EchoCancelRoute::~EchoCancelRoute() {
    // Blocks for a new connection and one request; without a ready server the unload is skipped.
    ServerConnection server;
    if (server.ready())
        server.unload(module_);
}

} // namespace zadi::media
