#pragma once
// Window control that records each call in order ("init", "isMinimized", "restore", "show",
// "focus", "alwaysOnTop:true"), for tests. `failing` makes every call throw after recording it;
// `onCall` runs after each call is recorded (to act while the window is being brought forward).

#include "platform/window_manager.h"

#include <QStringList>

#include <functional>

namespace zadi::platform {

class FakeWindowManager final : public WindowManager {
public:
    void init() override { record(QStringLiteral("init")); }
    bool isMinimized() const override {
        record(QStringLiteral("isMinimized"));
        return minimized;
    }
    void restore() override {
        record(QStringLiteral("restore"));
        minimized = false;
    }
    void show() override { record(QStringLiteral("show")); }
    void focus() override { record(QStringLiteral("focus")); }
    void setAlwaysOnTop(bool onTop) override {
        record(onTop ? QStringLiteral("alwaysOnTop:true") : QStringLiteral("alwaysOnTop:false"));
        alwaysOnTop = onTop;
    }

    mutable QStringList calls;
    bool minimized = false;
    bool alwaysOnTop = false;
    bool failing = false;
    std::function<void(const QString&)> onCall;

private:
    void record(const QString& call) const {
        calls.append(call);
        if (onCall)
            onCall(call);
        if (failing)
            throw WindowManagerError("window control failure (test)");
    }
};

} // namespace zadi::platform
