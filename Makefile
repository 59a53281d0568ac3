# The two commands of the kit:
#   make demo   build everything and run the sample CD's main job
#   make test   build everything and run every test tier
# Both install missing Debian packages first.

JOBS ?= $(shell nproc)
BUILD ?= build
CORPUS ?= $(abspath ../shared/corpus/cantrbry.tar.gz)

HOST := $(BUILD)/host
ASAN := $(BUILD)/host-asan
WIN := $(BUILD)/win

.PHONY: all deps build demo test test-host test-asan test-win bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(HOST) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(HOST) -j $(JOBS)
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cmake -S . -B $(WIN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WIN) -j $(JOBS)

demo: build
	scripts/demo.sh $(HOST) $(WIN) "$(CORPUS)"

test: build test-host test-asan test-win

test-host:
	cd $(HOST) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

test-win:
	tests/wine/env.sh bash -c 'cd $(WIN) && ctest --output-on-failure'

bench: deps
	bench/run.sh "$(CORPUS)"

clean:
	rm -rf $(BUILD)
