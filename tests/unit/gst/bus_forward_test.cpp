// Bus messages reach the owner's thread in order, only the wanted ones, and none once the owner
// closed its mailbox.

#include "gst/bus_forward.h"
#include "gst/setup.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zadi::gst {
namespace {

// Posts messages on a real pipeline's bus and checks which of them reach a handler on the Qt main
// thread. forward() connects the bus to the mailbox with an optional filter, post() sends a named
// message, and processEvents() delivers what was queued, so received stays empty until a test runs
// it. post() also counts messages created and freed, which lets a test prove that none is kept.
struct BusForwardTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(ensureInitialized());
        pipeline = gst_pipeline_new(nullptr);
    }
    void TearDown() override {
        // Forwarding stops while the pipeline still exists. The last line runs pending deleteLater
        // calls, which would otherwise wait for an event loop the tests do not enter.
        stopForwarding(pipeline);
        gst_object_unref(pipeline);
        mailbox.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void post(const char* name, GstMessageType type = GST_MESSAGE_APPLICATION) {
        GstStructure* body = gst_structure_new_empty(name);
        GstMessage* message = type == GST_MESSAGE_ELEMENT
                                  ? gst_message_new_element(GST_OBJECT(pipeline), body)
                                  : gst_message_new_application(GST_OBJECT(pipeline), body);
        ASSERT_NE(message, nullptr) << name;
        ++posted;
        // The weak reference must be attached before gst_bus_post, which takes ownership of the
        // message. Its callback runs when the message is freed, on whichever thread that happens,
        // hence the atomic counter.
        gst_mini_object_weak_ref(
            GST_MINI_OBJECT(message),
            [](gpointer data, GstMiniObject*) { ++*static_cast<std::atomic<int>*>(data); }, &freed);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_post(bus, message);
        gst_object_unref(bus);
    }

    void forward(BusFilter wanted = nullptr) {
        forwardBus(
            pipeline, mailbox,
            [this](GstMessage* message) {
                // Accumulates with &&, so a single delivery on a wrong thread leaves it false.
                onOwnerThread = onOwnerThread && QThread::currentThread() == qApp->thread();
                received.emplace_back(gst_structure_get_name(gst_message_get_structure(message)));
            },
            wanted);
    }

    GstElement* pipeline = nullptr;
    std::shared_ptr<MainLoopMailbox> mailbox = MainLoopMailbox::create();
    std::vector<std::string> received;
    bool onOwnerThread = true;
    int posted = 0;
    std::atomic<int> freed{0};
};

TEST_F(BusForwardTest, WantedMessagesFromAStreamingThreadArriveInOrderOnTheOwnersThread) {
    forward([](GstMessage* m) { return GST_MESSAGE_TYPE(m) == GST_MESSAGE_APPLICATION; });
    std::thread streaming([this] {
        post("first");
        post("unwanted", GST_MESSAGE_ELEMENT);
        post("second");
    });
    streaming.join();
    EXPECT_TRUE(received.empty()) << "handled before the event loop ran";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(onOwnerThread);
}

// A message holds its source, and through it the pipeline: one kept after it was handled or
// dropped keeps the whole pipeline (threads, sockets, devices) alive.
TEST_F(BusForwardTest, EveryMessageIsFreedOnceHandledOrDropped) {
    forward([](GstMessage* m) { return GST_MESSAGE_TYPE(m) == GST_MESSAGE_APPLICATION; });
    post("handled");
    post("unwanted", GST_MESSAGE_ELEMENT);
    QCoreApplication::processEvents();
    mailbox->close();
    post("closed-mailbox");
    QCoreApplication::processEvents();
    stopForwarding(pipeline);
    post("after-stop");
    EXPECT_EQ(received, std::vector<std::string>{"handled"});
    // The four posts leave by different ways: handled, filtered out, closed mailbox and stopped
    // forwarding. All four must be freed, leaving the test's own reference as the only one on the
    // pipeline.
    EXPECT_EQ(freed, posted);
    EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(pipeline), 1) << "messages still hold the pipeline";
}

TEST_F(BusForwardTest, NothingIsHandledOnceTheMailboxIsClosedOrForwardingStopped) {
    forward();
    post("queued-before-close");
    mailbox->close();
    post("after-close");
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());

    // A fresh, open mailbox, so that this half depends on stopForwarding alone.
    mailbox = MainLoopMailbox::create();
    forward();
    stopForwarding(pipeline);
    post("after-stop");
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace zadi::gst
