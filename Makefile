# SPDX-License-Identifier: MIT
# The commands of the README. Each installs what is missing first.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := scan_result_page find_text text_operations address fetch_channel request_worker

.PHONY: all deps deps-windows windows test-windows bench-windows build release install package test-package demo run screenshot lint test test-scalar asan tsan bench fuzz-build fuzz format format-check clean

all: build

deps:
	@scripts/install-deps.sh

deps-windows:
	@scripts/install-deps.sh windows

# The builds are CMakePresets.json's presets, each in its own folder.
build: deps
	cmake --preset debug
	cmake --build build -j $(JOBS)

# The optimised build that is installed and packaged, in build-release/ (the benchmarks use it too).
PREFIX ?= /usr/local
release: deps
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build-release -j $(JOBS)

# Installs under PREFIX (default /usr/local), into DESTDIR when it is set.
install: release
	cmake --install build-release --strip

# build-release/torvash_VERSION_ARCH.deb
package: release
	cd build-release && cpack

# Installs that package with dpkg, checks the installed program and files, and removes it again.
test-package: package build
	scripts/test-package.sh

# The main job: a search of the bundled demo marketplace from the command line.
demo: build
	scripts/demo.sh

# The window against the demo marketplace (needs a display).
run: build
	scripts/run.sh

# The README's pictures, taken headless: the window after a demo search, and the tracker on four weeks of
# daily checks of the demo marketplace (their history is kept in build/ for the Windows build's picture).
screenshot: build
	QT_QPA_PLATFORM=offscreen build/tools/screenshot/torvash-screenshot docs/screenshot.png
	QT_QPA_PLATFORM=offscreen build/tools/screenshot/torvash-screenshot --tracker docs/tracker.png \
		build/tracker-history.sqlite

test: build
	ctest --preset debug -j $(JOBS)

# Torvash.exe and torvash-cli.exe for 64-bit and 32-bit Windows, cross-built, static, in build-windows/.
# Their icon is drawn from the SVG by the Linux build's Qt tool first.
windows: deps-windows
	cmake --preset debug
	cmake --build build -j $(JOBS) --target torvash_windows_icon
	cmake --preset windows-x86_64
	cmake --build build-windows/x86_64 -j $(JOBS)
	cmake --preset windows-i686
	cmake --build build-windows/i686 -j $(JOBS)

# The Windows program's tests under Wine (64-bit), against servers running here.
test-windows: windows build
	scripts/test-windows.sh

# The Windows program's start-up, a search's time and the programs' sizes, under Wine.
bench-windows: windows build
	scripts/bench-windows.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, with the searches
# scanning 16 bytes a round as on processors without AVX2.
asan: deps
	cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The threaded suites under ThreadSanitizer: runs on their own thread, stops from other threads, the
# window's front end called from a run.
tsan: deps
	cmake --preset tsan
	cmake --build build-tsan -j $(JOBS) --target torvash_threaded_tests
	ctest --preset tsan -j $(JOBS)

# The text and scanning suites with the searches scanning byte by byte, as where no vector unit is known.
test-scalar: deps
	cmake --preset scalar
	cmake --build build-scalar -j $(JOBS) --target torvash_text_tests torvash_scan_tests
	ctest --preset scalar -j $(JOBS)

bench: release
	cmake --build build-release -j $(JOBS) --target torvash_bench torvash_fetch_bench torvash_search_bench \
		torvash_delayed_run_bench torvash_window_bench torvash_history_bench torvash_tracker_bench
	@status=0; \
	for bench in torvash_bench torvash_fetch_bench torvash_search_bench torvash_delayed_run_bench \
		torvash_window_bench torvash_history_bench torvash_tracker_bench; do \
		build-release/bench/$$bench || status=1; \
	done; exit $$status

fuzz-build: deps
	cmake --preset fuzz
	cmake --build build-fuzz -j $(JOBS)

# Runs each fuzz target for FUZZ_SECONDS on a copy of its seed corpus; a crash stops with its input.
fuzz: fuzz-build
	@for target in $(FUZZ_TARGETS); do \
		mkdir -p build-fuzz/corpus/$$target && \
		cp -n fuzz/corpus/$$target/* build-fuzz/corpus/$$target/ && \
		echo "fuzzing $$target for $(FUZZ_SECONDS) s" && \
		build-fuzz/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
			-artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus/$$target || exit 1; \
	done

# clang-tidy over the sources, with the checked-in .clang-tidy; any finding fails.
lint: build
	scripts/lint.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any source that differs from the checked-in .clang-format.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-tsan build-scalar build-release build-fuzz
