# The two commands of the project: `make run` and `make test`. Plus `make screenshots`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: run test build build-test screenshots deps-run deps-test clean

deps-run:
	@bash scripts/install-deps.sh run

deps-test:
	@bash scripts/install-deps.sh test

build: deps-run
	@cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZADI_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/src/app/quorvix-zadi

build-test: deps-test
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DZADI_WERROR=ON -DZADI_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

test: build-test
	@bash scripts/run-tests.sh $(TEST_BUILD)

screenshots: build-test
	@bash scripts/screenshots.sh $(TEST_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
