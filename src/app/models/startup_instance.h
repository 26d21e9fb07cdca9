#pragma once
// The one object of a kind that start-up makes for the run and QML reaches as a singleton
// (`SipService`, `AudioDevices`, ...). Such a class inherits it after QObject; an object that is
// destroyed is forgotten, so nothing reaches it afterwards.

namespace zadi::app {

template <typename T> class StartupInstance {
public:
    static T* instance() { return slot(); }
    static void setInstance(T* object) { slot() = object; }

protected:
    StartupInstance() = default;
    ~StartupInstance() {
        if (slot() && static_cast<StartupInstance*>(slot()) == this)
            slot() = nullptr;
    }

private:
    static T*& slot() {
        static T* object = nullptr;
        return object;
    }
};

} // namespace zadi::app
