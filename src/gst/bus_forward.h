#pragma once
// A pipeline's bus messages, posted from any of GStreamer's threads, handled on the thread that
// owns a mailbox: each message is held until its turn and dropped once the mailbox is closed.

#include "gst/main_loop_mailbox.h"

#include <gst/gst.h>

#include <functional>
#include <memory>

namespace zadi::gst {

using BusHandler = std::function<void(GstMessage*)>;
// Runs on the posting thread: true for the messages worth carrying over.
using BusFilter = bool (*)(GstMessage*);

// Hands the messages of `pipeline` that `wanted` takes (every one when null) to `handler`
// through `mailbox`; the rest are dropped. Replaces any earlier forwarding of the pipeline.
void forwardBus(GstElement* pipeline, std::shared_ptr<MainLoopMailbox> mailbox, BusHandler handler,
                BusFilter wanted = nullptr);

// Stops forwarding: later messages are dropped. Call it once the pipeline is in the NULL state:
// no thread posts any more.
void stopForwarding(GstElement* pipeline);

} // namespace zadi::gst
