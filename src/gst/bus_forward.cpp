#include "gst/bus_forward.h"

namespace zadi::gst {

namespace {

struct Forwarding {
    std::shared_ptr<MainLoopMailbox> mailbox;
    std::shared_ptr<const BusHandler> handler;
    BusFilter wanted;
};

// A sync handler that answers GST_BUS_DROP owns the message and must release it: a message
// holds its source, and through it the pipeline.
GstBusSyncReply post(GstBus*, GstMessage* message, gpointer data) {
    const auto* forwarding = static_cast<const Forwarding*>(data);
    if (!forwarding->wanted || forwarding->wanted(message)) {
        std::shared_ptr<GstMessage> held(message, gst_message_unref);
        forwarding->mailbox->post(
            [handler = forwarding->handler, held] { (*handler)(held.get()); });
    } else {
        gst_message_unref(message);
    }
    return GST_BUS_DROP;
}

GstBusSyncReply drop(GstBus*, GstMessage* message, gpointer) {
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void setSyncHandler(GstElement* pipeline, GstBusSyncHandler handler, Forwarding* data) {
    GstBus* bus = gst_element_get_bus(pipeline);
    // A bus refuses to replace one handler with another: the old one is cleared first.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_bus_set_sync_handler(bus, handler, data,
                             [](gpointer d) { delete static_cast<Forwarding*>(d); });
    gst_object_unref(bus);
}

} // namespace

void forwardBus(GstElement* pipeline, std::shared_ptr<MainLoopMailbox> mailbox, BusHandler handler,
                BusFilter wanted) {
    setSyncHandler(pipeline, post,
                   new Forwarding{std::move(mailbox),
                                  std::make_shared<const BusHandler>(std::move(handler)), wanted});
}

void stopForwarding(GstElement* pipeline) {
    // Dropped rather than queued on the bus, where no one would read them and each would hold
    // the pipeline it came from.
    setSyncHandler(pipeline, drop, nullptr);
}

} // namespace zadi::gst
