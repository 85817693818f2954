# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build into build/.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release
# Lets ccache share results between clones of the project in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build run test test-main test-sanitizers clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run $(BUILD)

# scripts/test builds $(BUILD) itself, as a phase whose time it reports with the others.
test: configure
	@JOBS=$(JOBS) scripts/test $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan
