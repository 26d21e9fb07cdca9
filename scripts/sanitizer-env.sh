# Sanitizer settings of the test runs, sourced by the scripts that start tests. Leaks fail a
# test. Allocation stacks are unwound slowly but only 8 frames deep: GLib, libpulse and OpenSSL
# are built without frame pointers, and lsan.supp names frames inside them.
# intercept_tls_get_addr=0: GCC 12's runtime takes a block of dynamic TLS that starts 16 bytes
# past a page for an old glibc's, reads a bogus range from before it and crashes the leak check
# at exit ("Tracer caught signal 11"; about one block in 256, and processes that load GStreamer's
# plugins have many). The price: dynamic TLS is not searched for pointers, which no leak
# reported so far depended on. tests/support/sanitizer checks this setting.
sanitizer_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0:malloc_context_size=8:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$sanitizer_repo/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
