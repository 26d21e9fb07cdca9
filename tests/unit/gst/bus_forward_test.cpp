// Bus messages reach the owner's thread in order, only the wanted ones, and none once the owner
// closed its mailbox.

#include "gst/bus_forward.h"
#include "gst/setup.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zadi::gst {
namespace {

// Each test gets its own pipeline, whose bus carries the messages, and its own open mailbox.
struct BusForwardTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(ensureInitialized());
        pipeline = gst_pipeline_new(nullptr);
    }
    // Forwarding stops while the pipeline still exists. Objects released with deleteLater() go
    // away only when the event loop handles their DeferredDelete event, so those events are
    // delivered here rather than during the next test.
    void TearDown() override {
        stopForwarding(pipeline);
        gst_object_unref(pipeline);
        mailbox.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The message takes over the structure and the bus takes over the message, so only the bus
    // reference is released here.
    void post(const char* name, GstMessageType type = GST_MESSAGE_APPLICATION) {
        GstStructure* body = gst_structure_new_empty(name);
        GstMessage* message = type == GST_MESSAGE_ELEMENT
                                  ? gst_message_new_element(GST_OBJECT(pipeline), body)
                                  : gst_message_new_application(GST_OBJECT(pipeline), body);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_post(bus, message);
        gst_object_unref(bus);
    }

    void forward(BusFilter wanted = nullptr) {
        forwardBus(
            pipeline, mailbox,
            [this](GstMessage* message) {
                // Once false this stays false, so a single call on a wrong thread is enough to
                // fail the test.
                onOwnerThread = onOwnerThread && QThread::currentThread() == qApp->thread();
                received.emplace_back(gst_structure_get_name(gst_message_get_structure(message)));
            },
            wanted);
    }

    GstElement* pipeline = nullptr;
    std::shared_ptr<MainLoopMailbox> mailbox = MainLoopMailbox::create();
    std::vector<std::string> received;
    bool onOwnerThread = true;
};

TEST_F(BusForwardTest, WantedMessagesFromAStreamingThreadArriveInOrderOnTheOwnersThread) {
    forward([](GstMessage* m) { return GST_MESSAGE_TYPE(m) == GST_MESSAGE_APPLICATION; });
    std::thread streaming([this] {
        post("first");
        post("unwanted", GST_MESSAGE_ELEMENT);
        post("second");
    });
    // After the join all three posts are done, so an empty list shows that messages wait for the
    // event loop rather than being handled on the posting thread.
    streaming.join();
    EXPECT_TRUE(received.empty()) << "handled before the event loop ran";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(onOwnerThread);
}

TEST_F(BusForwardTest, NothingIsHandledOnceTheMailboxIsClosedOrForwardingStopped) {
    forward();
    post("queued before close");
    // Closing must also drop the message that is already queued, not just refuse later ones.
    mailbox->close();
    post("after close");
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());

    // With a fresh, open mailbox, only stopForwarding() can keep the next message away.
    mailbox = MainLoopMailbox::create();
    forward();
    stopForwarding(pipeline);
    post("after stop");
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace zadi::gst
