# Approxia: `make run` builds the two programs with what they need (help page, examples,
# the graph module of approxia-fit) and starts the window; `make test` builds everything
# and runs every test (and each fuzzer for a few seconds); `make bench` builds and runs the
# benchmarks (the window's offscreen); `make fuzz` runs the fuzzers for FUZZ_SECONDS each; `make deb` builds the
# Debian package; `make portable` builds the solver's and the fit command's tests on the
# plain C++ paths alone (APPROXIA_PORTABLE) and runs them (`make test` does too).
# All first install the Debian packages of packages.txt that are missing.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 180
TSAN_DIR     ?= build-tsan
TSAN_TESTS   ?= tst_workerpool|tst_leastsquares|tst_fitcommand|tst_accuracyverdict|tst_stablefit|tst_degreetable|tst_cli|stress_fit
STRESS_SECONDS ?= 60
PORTABLE_DIR   ?= build-portable
PORTABLE_TESTS ?= tst_leastsquares|tst_fitcommand|tst_accuracyverdict|tst_stablefit|tst_fitstatistics|tst_degreetable
FUZZ_JOBS    ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 7 ] && n=7; echo $$n)

PACKAGES := $(shell sed -e 's/\#.*//' packages.txt)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build programs run test deb bench fuzz fuzz-build tsan stress portable clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

programs: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target programs

run: programs
	$(BUILD_DIR)/approxia

# The Debian package, BUILD_DIR/package/approxia_VERSION_ARCH.deb: `apt install ./FILE`.
deb: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target programs
	cd $(BUILD_DIR) && cpack -G DEB

# The fuzzers and the portable build's tests run first, so that ctest's summary closes
# the output.
test: build
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3; \
	else echo "clang++ is not installed: the fuzzers were not built"; fi
	$(MAKE) --no-print-directory portable
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The solver's and the fit command's tests on the plain C++ paths alone, as a processor
# without the x87 unit builds them, apart.
portable: deps
	cmake -S . -B $(PORTABLE_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DAPPROXIA_PORTABLE=ON >/dev/null
	cmake --build $(PORTABLE_DIR) -j $(JOBS) --target $$(echo '$(PORTABLE_TESTS)' | tr '|' ' ')
	cd $(PORTABLE_DIR) && ctest --output-on-failure -j $(JOBS) -R '^($(PORTABLE_TESTS))$$'

# The fuzzers: a clang build of the engine with libFuzzer and the sanitizers, apart.
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPROXIA_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target approxia_fuzzers

fuzz: fuzz-build
	bash tests/fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The engine and its threaded tests built with ThreadSanitizer, apart (their slow parts too);
# any report fails.
# Instrumented, the solver's tests on up to 37 threads run some 20 times slower: a test
# function may take longer than QtTest's five minutes.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPROXIA_TSAN=ON >/dev/null
	cmake --build $(TSAN_DIR) -j $(JOBS) --target approxia-fit \
	  $$(echo '$(TSAN_TESTS)' | tr '|' ' ')
	cd $(TSAN_DIR) && QTEST_FUNCTION_TIMEOUT=1500000 \
	  TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$(CURDIR)/tests/tsan.supp $(TSAN_EXTRA)" \
	  ctest --output-on-failure -j $(JOBS) -R '^($(TSAN_TESTS))(_slow)?$$'

# The shared elimination against one thread for STRESS_SECONDS.
stress: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target stress_fit
	$(BUILD_DIR)/tests/regression/stress_fit $(STRESS_SECONDS)

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target programs approxia_bench approxia_window_bench
	$(BUILD_DIR)/bench/approxia_bench
	$(BUILD_DIR)/bench/approxia_window_bench

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(TSAN_DIR) $(PORTABLE_DIR)
