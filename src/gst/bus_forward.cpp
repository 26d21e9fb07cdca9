/*
 * Takes messages off the bus in a sync handler, on the thread that posts them, and queues the
 * wanted ones in the mailbox. The bus owns the Forwarding record and deletes it through the
 * destroy callback when the handler is replaced or cleared.
 */
#include "gst/bus_forward.h"

namespace zadi::gst {

namespace {

struct Forwarding {
    std::shared_ptr<MainLoopMailbox> mailbox;
    std::shared_ptr<const BusHandler> handler;
    BusFilter wanted;
};

GstBusSyncReply post(GstBus*, GstMessage* message, gpointer data) {
    const auto* forwarding = static_cast<const Forwarding*>(data);
    if (!forwarding->wanted || forwarding->wanted(message)) {
        // GST_BUS_DROP makes the bus release its own reference, so the queued work needs this one
        // to keep the message alive.
        std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
        // Sharing the handler keeps it callable for work still queued after the Forwarding is
        // deleted.
        forwarding->mailbox->post(
            [handler = forwarding->handler, held] { (*handler)(held.get()); });
    }
    return GST_BUS_DROP;
}

void setSyncHandler(GstElement* pipeline, GstBusSyncHandler handler, Forwarding* data) {
    GstBus* bus = gst_element_get_bus(pipeline);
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
    setSyncHandler(pipeline, nullptr, nullptr);
}

} // namespace zadi::gst
