// A thread-local variable in a library loaded at run time, as GStreamer's plugins have them:
// each thread that touches it gets a block of dynamic TLS.

extern "C" long* touchDynamicTls() {
    static thread_local long value[2];
    value[0] = 1;
    return value;
}
