# The two commands of the kit:
#   make demo   build everything, lay out the sample CD and run it under Wine
#   make test   build everything and run every test tier
# Both install missing Debian packages first.

JOBS ?= $(shell nproc)
BUILD ?= build
CORPUS ?= $(abspath ../shared/corpus/cantrbry.tar.gz)
FUZZ_SECONDS ?= 60

HOST := $(BUILD)/host
ASAN := $(BUILD)/host-asan
WIN := $(BUILD)/win

.PHONY: all deps build sample-cd demo test test-host test-asan test-win test-fuzz bench clean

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

# The sample CD folder and the product it was made from, where the
# end-to-end tests look for them.
sample-cd: build
	tools/sample/make-cd.sh $(HOST) $(WIN) $(WIN)/sample-cd
	rm -rf $(WIN)/sample-product
	$(HOST)/tools/sample/sample --engine $(WIN)/tools/sample/standins/QUORVEX.EXE \
	    --editor $(WIN)/tools/sample/standins/Editor.exe $(WIN)/sample-product

demo: sample-cd
	scripts/demo.sh $(HOST) $(WIN) "$(CORPUS)"

test: build sample-cd test-host test-asan test-fuzz test-win

test-host:
	cd $(HOST) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

test-fuzz:
	KIT_FUZZ_BUILD=$(abspath $(BUILD))/fuzz fuzz/run.sh $(FUZZ_SECONDS)

test-win:
	tests/wine/env.sh bash -c 'cd $(WIN) && ctest --output-on-failure'

bench: deps
	bench/run.sh "$(CORPUS)"

clean:
	rm -rf $(BUILD)
