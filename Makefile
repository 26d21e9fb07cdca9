# The commands of the project: `make run`, `make demo` and `make test`. Plus `make package`,
# `make screenshots`, `make bench` (the whole-program benchmarks, see bench/app/README.md) and
# `make soak` (the program through hours of calls on the rig, same README).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
TSAN_BUILD ?= build-tsan
# The unit test programs `make tsan-test` runs: SIP, the GStreamer helpers (their bus forwarding
# crosses threads) and media's own. Not the call media tests: Debian's Qt, GLib and GStreamer are
# built without the sanitizer, whose locks it cannot see, and every hand-over between a streaming
# thread and the main loop reads as a race there.
TSAN_TESTS := sip_message_tests sip_auth_tests sip_transport_tests sip_call_tests sip_ua_tests \
	gst_tests media_unit_tests
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: run demo test build build-test format-check layer-check qml-check tidy-check tsan-test \
	screenshots bench soak package \
	deps-run deps-format deps-demo deps-package deps-test deps-bench clean

deps-run:
	@bash scripts/install-deps.sh run

deps-format:
	@bash scripts/install-deps.sh format

deps-demo:
	@bash scripts/install-deps.sh demo

deps-package:
	@bash scripts/install-deps.sh package

deps-test:
	@bash scripts/install-deps.sh test

deps-bench:
	@bash scripts/install-deps.sh bench

build: deps-run
	@cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZADI_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/src/app/quorvix-zadi

# The program against a local PBX with an echo extension (scripts/demo.sh); ends with the window.
demo: deps-demo build
	@bash scripts/demo.sh $(BUILD)

build-test: deps-test
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DZADI_WERROR=ON -DZADI_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

# Every C++ file as .clang-format lays it out; runs in seconds, before any build, and needs
# nothing but clang-format.
format-check: deps-format
	@bash scripts/check-format.sh

# Every source folder includes only the folders below it, nothing climbs out with "../" and no
# project header is included in angle brackets (see scripts/check-layers.sh).
layer-check:
	@bash scripts/check-layers.sh

# qmllint on the screens' QML module, against the types the build describes (a misspelt
# property, an unknown type or a wrong import fails); settings in src/app/screens/.qmllint.ini.
qml-check: build-test
	@cmake --build $(TEST_BUILD) --target all_qmllint

# The narrow set of clang-tidy checks in .clang-tidy on every C++ file of src/, as the test build
# compiles it; any finding fails.
tidy-check: build-test
	@bash scripts/check-tidy.sh $(TEST_BUILD) $(JOBS)

# The unit tests above built with ThreadSanitizer (./build-tsan); any data race fails them.
tsan-test: deps-test
	@cmake -S . -B $(TSAN_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DZADI_WERROR=ON -DZADI_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	@bash scripts/run-tsan-tests.sh $(TSAN_BUILD) $(TSAN_TESTS)

test: build-test
	@bash scripts/run-tests.sh $(TEST_BUILD)

# The Debian package of a release build, checked (files, desktop entry, metainfo, lintian).
package: deps-package build
	@rm -f $(BUILD)/quorvix-zadi_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@bash scripts/check-package.sh $(BUILD)/quorvix-zadi_*.deb

# A Release build of the program and the benchmarks, then every whole-program benchmark (root).
bench: deps-bench
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvix-zadi lamp_storm_bench call_screen_bench \
		panel_bench zadi-floor-window zadi-cli lossy_link_bench
	@bash bench/app/run.sh $(BENCH_BUILD)

# The real program on the rig for SOAK_MINUTES (60): a call a minute with auto-answer, every
# Kamailio process killed and restarted every 10 minutes, memory, descriptors and threads sampled
# every 20 s, then a summary (bench/app/soak.sh, root).
SOAK_MINUTES ?= 60
soak: deps-test
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorvix-zadi zadi-cli
	@bash bench/app/soak.sh $(BENCH_BUILD) $(SOAK_MINUTES)

screenshots: build-test
	@bash scripts/screenshots.sh $(TEST_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD)
