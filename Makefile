# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build into build/: `make run` the program and the
# plug-in bundle it needs, `make test` everything.
# `make install` puts the program, the plug-in, the desktop entry and the icons in place (per user
# by default; PREFIX=/usr/local for the whole system), `make uninstall` removes them again, and
# `make package` builds the Debian package (cmake/install.cmake).
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= $(HOME)/.local
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release
# Lets ccache share results between clones of the project in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build run test test-main test-sanitizers install uninstall package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# What `make run` runs needs only the program and the plug-in bundle: the tests, the gallery, the
# hosts and the benchmarks are built by `make test` (or `make build`).
RUN_TARGETS := kestova kestova_vst3

run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target $(RUN_TARGETS)
	@scripts/run $(BUILD)

# scripts/test builds $(BUILD) itself, as a phase whose time it reports with the others.
test: configure
	@JOBS=$(JOBS) scripts/test $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@cmake -DKESTOVA_INSTALL_RECORD=$(abspath $(BUILD))/install_record.txt -P cmake/uninstall.cmake

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) build-asan build-tsan
