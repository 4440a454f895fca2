# Korvex: top-level commands.  `make demo` and `make test` install what is
# missing, build, and run; see README.md.

BUILD     ?= build
BUILDTYPE ?= RelWithDebInfo
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKEFLAGS ?=
CTESTFLAGS ?=
PYTHON    ?= /usr/bin/python3
# Where `make install` lays out the installation (VEZODURIVA).
PREFIX    ?= /opt/korvex
# Worktrees of one repository share compiled objects through ccache.
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: all deps configure build demo-build install test test-asan fuzz bench demo fixtures clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILDTYPE) $(CMAKEFLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The installation directory: bin/, aliases/, help/, colortables/, rgb.txt,
# REL_NOTES, MPEGTIPS and COPYRIGHT under PREFIX.  Only what it holds is
# built (kvx_installed), not the tests.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target kvx_installed
	cmake --install $(BUILD) --prefix $(PREFIX)

# Every test, display tests under a private Xvfb.
test: build
	scripts/with-xvfb ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 $(CTESTFLAGS)

# The same tests in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Leaks inside outside libraries are suppressed (scripts/lsan.supp).  Mesa
# draws in the calling thread (LP_NUM_THREADS=0): the leak checker's scan
# can fault on the thread-local storage of Mesa's worker threads once
# Mesa is opened while the program runs.  For the same reason Mesa keeps
# no shader cache on disk (MESA_SHADER_CACHE_DISABLE), whose writer is a
# thread of its own.  The sanitizer keeps no record of the blocks of
# thread-local storage libraries loaded while the program runs
# (intercept_tls_get_addr=0): the leak checker's scan of a record a thread
# has given up faults at exit.
test-asan:
	ASAN_OPTIONS=intercept_tls_get_addr=0 LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 $(MAKE) test BUILD=build-asan BUILDTYPE=Debug CMAKEFLAGS="-DKVX_SANITIZE=ON -DKVX_BENCH=OFF $(CMAKEFLAGS)"

# Short libFuzzer runs of every fuzz target (clang).
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVX_FUZZ=ON -DKVX_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	ctest --test-dir build-fuzz -L fuzz --output-on-failure -j $(JOBS)

# The benchmark program is left out of the plain build; it is made here.
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target kvx_bench
	scripts/with-xvfb $(BUILD)/bin/kvx_bench

fixtures: build
	@if [ -x $(BUILD)/bin/kvx_make_samples ]; then $(BUILD)/bin/kvx_make_samples out/data; fi

# Only what the demo runs: the engine, the sample writer and the front end,
# with the colour tables of the build tree's installation directory.
demo-build: configure
	cmake --build $(BUILD) -j $(JOBS) --target kvx_installed kvx_make_samples

# Runs the engine without windows on the sample script; images land in out/.
demo: demo-build
	$(BUILD)/bin/kvx_make_samples out/data
	cd out && ../$(BUILD)/bin/korvexx -nowin ../demo/demo.kvx < /dev/null

clean:
	rm -rf $(BUILD) build-asan build-fuzz out
