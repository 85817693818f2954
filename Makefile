# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build into build/: `make run` the program and the
# plug-in bundle it needs, with the packages of the run list alone (scripts/install-deps run);
# `make test` everything, with every package.
# `make install` puts the program, the plug-in, the desktop entry and the icons in place (per user
# by default; PREFIX=/usr/local for the whole system), `make uninstall` removes them again, and
# `make package` builds the Debian package (cmake/install.cmake); both build only what they put in
# place.
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= $(HOME)/.local
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release
# Lets ccache share results between clones of the project in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure configure-run build run test test-main test-sanitizers install uninstall package clean

all: build

deps:
	@scripts/install-deps test

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DKESTOVA_TESTS=ON >/dev/null

# A new build for `make run`, `make install` or `make package` leaves the tests, the developer
# programs and the benchmarks out, so the run list's packages are all it needs (CMakeLists.txt);
# a build that already has them keeps them.
configure-run:
	@scripts/install-deps $(DEPS_LIST)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DKESTOVA_TESTS=OFF) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# What `make run` runs needs only the program and the plug-in bundle: the tests, the gallery, the
# hosts and the benchmarks are built by `make test` (or `make build`).
RUN_TARGETS := kestova kestova_vst3
# What `make install` and `make package` put in place: those, and the icons.
INSTALL_TARGETS := $(RUN_TARGETS) kestova_icons

run: DEPS_LIST := run
run: configure-run
	@cmake --build $(BUILD) -j$(JOBS) --target $(RUN_TARGETS)
	@scripts/run $(BUILD)

# scripts/test builds $(BUILD) itself, as a phase whose time it reports with the others.
test: configure
	@JOBS=$(JOBS) scripts/test $(BUILD)

install: DEPS_LIST := run
install: configure-run
	@cmake --build $(BUILD) -j$(JOBS) --target $(INSTALL_TARGETS)
	@cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@cmake -DKESTOVA_INSTALL_RECORD=$(abspath $(BUILD))/install_record.txt -P cmake/uninstall.cmake

# CPack's own target builds nothing more (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY, cmake/install.cmake).
package: DEPS_LIST := package
package: configure-run
	@cmake --build $(BUILD) -j$(JOBS) --target $(INSTALL_TARGETS)
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) build-asan build-tsan
