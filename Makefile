# SPDX-License-Identifier: MIT
# Front door of the build. `make demo` builds kohost and runs its main job on a real
# picture; `make test` builds the module for Linux and Windows and runs every test
# (the Windows ones under wine). CI runs `make ci`: the same, then the sanitizer
# builds and short fuzzing.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
export KOBMP_WINEPREFIX ?= $(CURDIR)/$(BUILD)/wineprefix
CMAKE_GENERATOR := -G Ninja
# Warnings stop the builds that make runs (a plain cmake configure only reports them).
CMAKE_GENERATOR += -DKOBMP_WERROR=ON
WINE_RUN := $(CURDIR)/scripts/wine-run.sh
FUZZ_SECONDS ?= 60

.PHONY: all demo deps deps-linux mingw-libs linux windows test test-linux test-windows sanitize \
        asan tsan fuzz fuzz-smoke bench bench-windows bench-peers format-check ci clean install \
        python deps-package deb python-dist windows-zip package-test reproducible-check \
        build-matrix test-release

all: linux

deps:
	@scripts/ensure-deps.sh

deps-linux:
	@scripts/ensure-deps.sh linux

$(BUILD)/linux/build.ninja:
	cmake -S . -B $(BUILD)/linux $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

linux: $(BUILD)/linux/build.ninja
	cmake --build $(BUILD)/linux -j $(JOBS)

# The image libraries of the Windows build: zlib, libpng, libjpeg-turbo, giflib, libtiff
# and LittleCMS, built for mingw from Debian's sources of the installed Linux packages'
# versions, once (scripts/mingw-libs.sh says more); a run that finds them takes no time.
MINGW_LIBS := $(CURDIR)/$(BUILD)/mingw-libs/current

mingw-libs: deps
	@JOBS=$(JOBS) scripts/mingw-libs.sh $(BUILD)/mingw-libs

# Configured anew when the toolchain file is newer, so that a build folder from before
# KOBMP_MINGW_LIBS is given it; the toolchain's path is absolute, because a configure of
# an existing folder keeps a relative one as given, which later configures then miss.
$(BUILD)/windows/build.ninja: cmake/mingw-w64.cmake | mingw-libs
	cmake -S . -B $(BUILD)/windows $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DKOBMP_MINGW_LIBS=$(MINGW_LIBS)

windows: mingw-libs $(BUILD)/windows/build.ninja
	cmake --build $(BUILD)/windows -j $(JOBS)

# The tool's main job on real pictures: PNG in, BMP out through the module.
demo: deps-linux $(BUILD)/linux/build.ninja
	cmake --build $(BUILD)/linux -j $(JOBS) --target kohost kobmp
	@mkdir -p out
	$(BUILD)/linux/bin/kohost --no-store convert samples/landscape.png out/landscape.bmp --force
	$(BUILD)/linux/bin/kohost --no-store convert samples/screenshot.png out/screenshot.bmp --rle --force

# The Python package built in place in python/kobmp, with the module of the Linux build
# beside it: `cd python && /usr/bin/python3 -m pytest tests` then tests the sources.
# (make test builds and tests a copy of its own under build/linux/python.)
python: deps-linux $(BUILD)/linux/build.ninja
	cmake --build $(BUILD)/linux -j $(JOBS) --target kobmp kobmp_convert
	cd python && KOBMP_MODULE=$(CURDIR)/$(BUILD)/linux/bin/kobmp.so KOBMP_ENGINE=$(CURDIR)/$(BUILD)/linux/bin/libkobmp-convert.so /usr/bin/python3 setup.py -q build_ext --inplace

test: deps test-linux test-windows

# One short line per test program; a failing test's whole output, then ctest's summary.
CTEST := python3 scripts/ctest_progress.py

test-linux: deps-linux linux
	@$(CTEST) $(BUILD)/linux -j $(JOBS)

# One wine server for the whole run, its prefix and system processes started before the
# tests start in parallel (scripts/wine-server.sh).
test-windows: windows
	@scripts/wine-server.sh $(CTEST) $(BUILD)/windows -j $(JOBS)

# The tests again under clang's sanitizers: address and undefined behaviour, then thread.
sanitize: asan tsan

asan: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/asan $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(BUILD)/asan -j $(JOBS)
	@$(CTEST) $(BUILD)/asan -j $(JOBS)

tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/tsan $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
	  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build $(BUILD)/tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 $(CTEST) $(BUILD)/tsan -j $(JOBS)

$(BUILD)/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKOBMP_BUILD_FUZZERS=ON -DKOBMP_BUILD_TESTS=OFF -DKOBMP_BUILD_TOOLS=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"

fuzz: deps $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS from its seed corpus, in a scratch copy of it.
fuzz-smoke: fuzz
	@for target in load_fuzzer save_fuzzer load_any_fuzzer inspect_fuzzer; do \
	  [ -x $(BUILD)/fuzz/bin/$$target ] || continue; \
	  corpus=fuzz/corpus/$${target%_fuzzer}; work=$(BUILD)/fuzz/work-$$target; \
	  rm -rf $$work && mkdir -p $$work && cp -r $$corpus/. $$work/ 2>/dev/null; \
	  echo "== $$target for $(FUZZ_SECONDS) s"; \
	  $(BUILD)/fuzz/bin/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$work || exit 1; \
	done

# The benchmarks measure the build that `make install` ships: its build type, here the
# one of $(BUILD)/linux (BENCH_BUILD_TYPE=Release measures -O3 beside it, in a folder of
# its own). BENCH_CORES=LIST pins the programs to those cores (taskset -c), for figures
# on a shared machine.
BENCH_BUILD_TYPE ?= RelWithDebInfo
BENCH_DIR := $(BUILD)/bench$(if $(filter RelWithDebInfo,$(BENCH_BUILD_TYPE)),,-$(BENCH_BUILD_TYPE))
BENCH_PIN := $(if $(BENCH_CORES),taskset -c $(BENCH_CORES))
bench: deps
	cmake -S . -B $(BENCH_DIR) $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=$(BENCH_BUILD_TYPE) \
	  -DKOBMP_BUILD_BENCHMARKS=ON -DKOBMP_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@echo "== measuring the $(BENCH_BUILD_TYPE) build (make install builds RelWithDebInfo)$(if $(BENCH_PIN), on cores $(BENCH_CORES))"
	@for b in read_bench write_bench; do \
	  $(BENCH_PIN) $(BENCH_DIR)/bin/$$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

# The same cases timed by a plain clock, the DLL's build under wine beside the Linux one
# (mingw has no Google Benchmark), both of the build type make install and make windows
# use. Per case the two builds run in turn BENCH_PAIRS times, BENCH_RUNS rounds each, the
# Linux build on ordinary pages as wine gives the DLL; the run ends with the median of
# the pairs' ratios, their spread, and a verdict where the spread allows one.
# BENCH_FILTER=TEXT keeps the cases whose name holds TEXT.
BENCH_RUNS ?= 5
BENCH_PAIRS ?= 5
bench-windows: deps mingw-libs
	cmake -S . -B $(BENCH_DIR) $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=$(BENCH_BUILD_TYPE) \
	  -DKOBMP_BUILD_BENCHMARKS=ON -DKOBMP_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS) --target timing_bench
	cmake -S . -B $(BENCH_DIR)-windows $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=$(BENCH_BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DKOBMP_MINGW_LIBS=$(MINGW_LIBS) \
	  -DKOBMP_BUILD_BENCHMARKS=ON \
	  -DKOBMP_BUILD_TESTS=OFF -DKOBMP_BUILD_TOOLS=OFF
	cmake --build $(BENCH_DIR)-windows -j $(JOBS) --target timing_bench
	scripts/wine-server.sh $(BENCH_PIN) $(BENCH_DIR)/bin/timing_bench $(BENCH_RUNS) $(BENCH_FILTER) \
	  --pairs $(BENCH_PAIRS) --write $(BENCH_DIR)/measures.txt \
	  --beside "$(BENCH_PIN) $(WINE_RUN) $(BENCH_DIR)-windows/bin/timing_bench.exe"

# The module beside stb_image, SDL2, OpenCV, GDK-Pixbuf, MagickWand and Pillow on the
# same files in the same rounds (the libraries from Debian, installed here only: OpenCV
# is large); writes doc/performance.md and its charts. BENCH_CORES as for make bench.
PEER_ROUNDS ?= 7
bench-peers: deps
	@scripts/ensure-deps.sh peers
	cmake -S . -B $(BUILD)/bench-peers $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=$(BENCH_BUILD_TYPE) \
	  -DKOBMP_BUILD_BENCHMARKS=ON -DKOBMP_BUILD_PEER_BENCHMARKS=ON -DKOBMP_BUILD_TESTS=OFF \
	  -DKOBMP_BUILD_TOOLS=OFF
	cmake --build $(BUILD)/bench-peers -j $(JOBS) --target peers_bench timing_bench
	$(BENCH_PIN) $(BUILD)/bench-peers/bin/peers_bench $(PEER_ROUNDS) --write $(BUILD)/bench-peers/peers.tsv
	$(BENCH_PIN) $(BUILD)/bench-peers/bin/timing_bench $(PEER_ROUNDS) --write $(BUILD)/bench-peers/own.txt
	/usr/bin/python3 bench/peers_report.py $(BUILD)/bench-peers/peers.tsv doc --cores "$(BENCH_CORES)" \
	  --rounds $(PEER_ROUNDS) --build $(BENCH_BUILD_TYPE) --own $(BUILD)/bench-peers/own.txt

# Packages. `make deb`: the Debian packages, from a copy of the tree, and lintian's
# report, in build/deb. `make python-dist`: the Python package's source distribution
# and wheel in build/python-dist. `make windows-zip`: the Windows kit as a zip in
# build/windows-zip, then tried in a new wine prefix.
deps-package:
	@scripts/ensure-deps.sh package

deb: deps-package
	JOBS=$(JOBS) scripts/build-debs.sh $(BUILD)/deb

python-dist: deps-package
	rm -rf $(BUILD)/python-dist
	cd /tmp && env -u PYTHONPATH /usr/bin/python3 -m build --no-isolation \
	  --outdir $(CURDIR)/$(BUILD)/python-dist $(CURDIR)/python

windows-zip: deps-package windows
	scripts/windows-zip.sh $(BUILD)/windows $(BUILD)/windows-zip
	scripts/try-windows-zip.sh $(BUILD)/windows-zip/kobmp-*-windows-x64.zip $(BUILD)/try-windows-zip

# The .debs and the wheel installed and tried in a clean Debian made by debootstrap,
# then removed again (scripts/try-packages.sh).
package-test: deb python-dist
	scripts/try-packages.sh $(BUILD)/deb $(BUILD)/python-dist $(BUILD)/try-packages

# Two builds of this tree in different folders, with SOURCE_DATE_EPOCH, compared byte for
# byte: the module for Linux and Windows, kohost, kohost.exe and the .debs.
reproducible-check: deps-package mingw-libs
	JOBS=$(JOBS) scripts/reproducible-check.sh $(BUILD)/reproducible

# gcc and clang in every CMake build type, warnings as errors.
build-matrix: deps
	JOBS=$(JOBS) scripts/build-matrix.sh $(BUILD)/matrix

# The Linux tests again on a Release build (-O3), which CI runs beside RelWithDebInfo.
test-release: deps-linux
	cmake -S . -B $(BUILD)/release $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/release -j $(JOBS)
	@$(CTEST) $(BUILD)/release -j $(JOBS)

# Every C and C++ file as the committed .clang-format makes it.
format-check: deps
	@scripts/check-format.sh

ci: format-check test sanitize fuzz-smoke test-release windows-zip package-test reproducible-check

# kohost, the module and the kit under PREFIX; PREFIX/bin then holds kohost.
PREFIX ?= /usr/local
install: deps-linux linux
	cmake --install $(BUILD)/linux --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
