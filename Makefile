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
TSAN := $(BUILD)/host-tsan
WIN := $(BUILD)/win

# The programs of the tests that run threads (CTest label threads), for
# ThreadSanitizer.
TSAN_TESTS := copy_pool_test install_copy_test

.PHONY: all deps build host asan win cd sample-cd demo test test-host test-asan test-win test-fuzz bench clean \
    run-host run-asan run-win run-fuzz

all: build

deps:
	@scripts/install-deps.sh

# One target a build directory, so that each tier builds only what it runs
# and `make -j` builds the three side by side, each of them once.
build: host asan win

host: deps
	cmake -S . -B $(HOST) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(HOST) -j $(JOBS)

# The sanitizer tier: everything under AddressSanitizer and UBSan, and the
# copy workers' scheduling under ThreadSanitizer.
asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TESTS)

win: deps
	cmake -S . -B $(WIN) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WIN) -j $(JOBS)

# A release CD folder, and its image with ISO=file (release/make-cd.sh):
#   make cd PRODUCT=tree MANIFEST=file LICENCE=file OUT=dir [ISO=file] [SIGN_CERT=file SIGN_KEY=file|pkcs11:URI
#           [SIGN_PASS_FILE=file] [SIGN_PKCS11_MODULE=file] [SIGN_TSA=URL [SIGN_TSA_CA=file] [SIGN_TSA_TIMEOUT=s]]]
#           [MEDIA=cd|dvd] [VERSION=1.0]
# Its Setup.exe comes from a Windows build of its own, kept between releases.
CD_BUILD := $(BUILD)/cd-win
RELEASE_CD := release/make-cd.sh HOST_BUILD=$(HOST) CD_BUILD=$(CD_BUILD) JOBS=$(JOBS)

# exec: the script is make's own child, which ends when make does.
cd: deps
	exec $(RELEASE_CD) PRODUCT="$(PRODUCT)" MANIFEST="$(MANIFEST)" LICENCE="$(LICENCE)" OUT="$(OUT)" \
	    ISO="$(ISO)" SIGN_CERT="$(SIGN_CERT)" SIGN_KEY="$(SIGN_KEY)" SIGN_PASS_FILE="$(SIGN_PASS_FILE)" \
	    SIGN_PKCS11_MODULE="$(SIGN_PKCS11_MODULE)" SIGN_TSA="$(SIGN_TSA)" SIGN_TSA_CA="$(SIGN_TSA_CA)" \
	    SIGN_TSA_TIMEOUT="$(SIGN_TSA_TIMEOUT)" MEDIA="$(MEDIA)" VERSION="$(VERSION)"

# The sample product and its CD folder, where the end-to-end tests look for
# them.
sample-cd: host win
	rm -rf $(WIN)/sample-product
	$(HOST)/tools/sample/sample --engine $(WIN)/tools/sample/standins/QUORVEX.EXE \
	    --editor $(WIN)/tools/sample/standins/Editor.exe $(WIN)/sample-product
	$(RELEASE_CD) PRODUCT=$(WIN)/sample-product/files MANIFEST=tools/sample/product/manifest.txt \
	    LICENCE=tools/sample/product/licence.txt OUT=$(WIN)/sample-cd

demo: sample-cd
	scripts/demo.sh $(HOST) $(WIN) "$(CORPUS)"

# Everything is built first (in parallel under -j); the tiers then run one
# after the other, in this order, so that no tier's timing depends on
# another running beside it.
test: build sample-cd
	@$(MAKE) --no-print-directory run-host
	@$(MAKE) --no-print-directory run-asan
	@$(MAKE) --no-print-directory run-fuzz
	@$(MAKE) --no-print-directory run-win

test-host: host
	@$(MAKE) --no-print-directory run-host

test-asan: asan
	@$(MAKE) --no-print-directory run-asan

test-fuzz: deps
	@$(MAKE) --no-print-directory run-fuzz

test-win: sample-cd
	@$(MAKE) --no-print-directory run-win

# The tiers alone, on what is built.
run-host:
	cd $(HOST) && ctest --output-on-failure -j $(JOBS)

run-asan:
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	cd $(TSAN) && ctest --output-on-failure -L threads

run-fuzz:
	KIT_JOBS=$(JOBS) KIT_FUZZ_BUILD=$(abspath $(BUILD))/fuzz fuzz/run.sh $(FUZZ_SECONDS)

# REPEAT=N runs each Windows test up to N times, stopping at its first
# failure: a test that fails one run in ten shows up.
run-win:
	tests/wine/env.sh bash -c 'cd $(WIN) && ctest --output-on-failure $(if $(REPEAT),--repeat until-fail:$(REPEAT))'

bench: deps
	KIT_JOBS=$(JOBS) bench/run.sh "$(CORPUS)"

clean:
	rm -rf $(BUILD)
