# Short commands for a fresh machine; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)

FUZZ_TIME ?= 600

.PHONY: deps configure build test demo bench package fuzz fuzz-seeds clean

deps:
	bash scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD)

bench: build
	bash scripts/bench.sh $(BUILD)

# The Debian package, build/tolvarin_VERSION_ARCH.deb.
package: build
	cd $(BUILD) && cpack -G DEB
# Every fuzz target for FUZZ_TIME seconds (clang build in build-fuzz/); see README, Fuzzing.
fuzz:
	bash scripts/fuzz.sh $(FUZZ_TIME)

# Writes fresh seed files into fuzz/seeds/ with the program's own writers.
fuzz-seeds: build
	$(BUILD)/fuzz/fuzz_make_seeds fuzz/seeds

clean:
	rm -rf $(BUILD)
