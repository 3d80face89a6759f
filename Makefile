# Short commands for a fresh machine; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)

FUZZ_TIME ?= 600

WINDOWS_BUILD ?= build-windows

.PHONY: deps configure build test windows-build test-windows package-windows demo bench package fuzz fuzz-seeds clean

deps:
	bash scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole program built for 64-bit Windows with mingw-w64 in $(WINDOWS_BUILD)/, its tests run
# under Wine; the Linux build's tolvarin-cli reads what the Windows one writes and the other way
# round. The Windows libraries are built once into $(WINDOWS_BUILD)/deps, Qt once into a cache
# folder outside the clone (scripts/windows-qt.sh: the first time 35-60 minutes on 2 cores).
# WINDOWS_QT=OFF builds only the layers below the windows and tolvarin-cli, without Qt.
WINDOWS_QT ?= ON

windows-build: build
	bash scripts/windows-deps.sh $(WINDOWS_BUILD)/deps
	bash scripts/wine-run.sh $(CURDIR)/$(WINDOWS_BUILD)/wine wineboot.exe --init
	qt=""; if [ "$(WINDOWS_QT)" = ON ]; then qt=$$(bash scripts/windows-qt.sh) || exit 1; fi; \
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARIN_WITH_QT=$(WINDOWS_QT) \
	    -DTOLVARIN_WINDOWS_QT="$$qt" \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	    -DTOLVARIN_WINDOWS_DEPS=$(CURDIR)/$(WINDOWS_BUILD)/deps \
	    "-DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run.sh;$(CURDIR)/$(WINDOWS_BUILD)/wine" \
	    -DTOLVARIN_LINUX_BUILD=$(CURDIR)/$(BUILD)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows-build
	bash scripts/wine-ctest.sh $(CURDIR)/$(WINDOWS_BUILD)/wine $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# The folder a Windows player unpacks next to zarvane.exe:
# $(WINDOWS_BUILD)/tolvarin-VERSION-windows-x64.zip (see README, Windows).
package-windows: windows-build
	cmake --build $(WINDOWS_BUILD) --target package-windows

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
	rm -rf $(BUILD) $(WINDOWS_BUILD)
