# The two commands a user needs: `make run` and `make test`. Everything else is plumbing.

BUILD_DIR   ?= build
ASAN_DIR    ?= build-asan
WINDOWS_DIR ?= build-windows
JOBS        ?= $(shell nproc)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DPANDREL_WERROR=ON
endif

.PHONY: all setup build run test retest clean-machine test-sanitize tidy package windows format clean

all: build

setup:
	@scripts/setup

# The options are given every time, so that a build folder configured otherwise before cannot
# leave the windows or their tests out.
build: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DPANDREL_WINDOWS=ON -DPANDREL_TESTS=ON \
	  -DPANDREL_SANITIZE=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# `make run` ends as the program does: with its own last line and status (1 without a display).
# Make reports a failed recipe with a line of its own and status 2, except in question mode
# (-q), where a recursive line (+) that ends with 1 answers "out of date" silently, as a sub-make
# would: so `make run` alone runs as that question, its one line building through a make of its
# own (without -q) and then becoming the program (scripts/run).
ifeq ($(MAKECMDGOALS),run)
MAKEFLAGS += --question
RUN_AS_ANSWER := +
endif
run:
	$(RUN_AS_ANSWER)@unset MAKEFLAGS MFLAGS; scripts/setup && exec scripts/run $(BUILD_DIR) -- \
	  $(MAKE) --no-print-directory build BUILD_DIR='$(BUILD_DIR)' JOBS='$(JOBS)'

# The Debian package is built from the start, beside everything else, as a step of its own
# (into the folder its tests read, build/tests/install/package/); its tests run once it is there.
# clang-tidy checks the main build's files. Every skipped test is listed with its reason; with CI
# set, a test skipped for want of a package that scripts/setup installs fails the run
# (scripts/skipped-tests).
PACKAGE_DIR := $(BUILD_DIR)/tests/install/package
MAIN_TESTS = ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE package \
  --output-junit $(abspath $(BUILD_DIR))/ctest-results.xml
PACKAGE_TESTS = ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L package \
  -E '^DebianPackage\.Build$$' -FS debian_package \
  --output-junit $(abspath $(BUILD_DIR))/ctest-package-results.xml
SANITIZER_TESTS = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(abspath tests/sanitizers/leaks.supp) \
  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) \
  --output-junit $(abspath $(ASAN_DIR))/ctest-results.xml
SKIPPED_TESTS = scripts/skipped-tests $(BUILD_DIR)/ctest-results.xml \
  $(BUILD_DIR)/ctest-package-results.xml $(ASAN_DIR)/ctest-results.xml
test: setup
	@mkdir -p $(PACKAGE_DIR); set -e; \
	  JOBS=$(JOBS) scripts/package $(PACKAGE_DIR) >$(PACKAGE_DIR).log 2>&1 & package=$$!; \
	  trap 'kill $$package 2>/dev/null || true' EXIT; \
	  $(MAKE) --no-print-directory build test-sanitize; \
	  JOBS=$(JOBS) scripts/clang-tidy $(BUILD_DIR); \
	  $(MAIN_TESTS); \
	  wait $$package || { echo "make test: the Debian package failed to build:" >&2; \
	    cat $(PACKAGE_DIR).log >&2; exit 1; }; \
	  $(PACKAGE_TESTS); \
	  $(SKIPPED_TESTS)

# Every test again over the builds and the package that `make test` made, building nothing: for
# running the same tests as another user (scripts/clean-machine runs them as a normal user after
# make test as root) or in another locale.
retest: setup
	@for folder in $(BUILD_DIR) $(ASAN_DIR) $(PACKAGE_DIR); do \
	  [ -d $$folder ] || { echo "make retest: $$folder is missing; make test makes it" >&2; \
	    exit 1; }; done
	@set -e; $(SANITIZER_TESTS); $(MAIN_TESTS); $(PACKAGE_TESTS); $(SKIPPED_TESTS)

# make test on a fresh Debian 12 from the package archive, as root and then as a normal user,
# with nothing of this machine's (scripts/clean-machine, which says more); as .ci/run runs it.
clean-machine:
	@scripts/setup clean-machine
	@if [ "$$(id -u)" -eq 0 ]; then scripts/clean-machine; else sudo scripts/clean-machine; fi

# Everything again, the windows included, built by clang and run under AddressSanitizer and
# UndefinedBehaviorSanitizer; with CI set, clang's warnings are errors here as GCC's are in the
# main build. The windows run on Qt's offscreen platform as in the main build. LeakSanitizer
# leaves alone only what tests/sanitizers/leaks.supp names. A folder that another compiler
# configured is begun anew: CMake would drop the options given with the new compiler.
test-sanitize: setup
	@grep -qs 'CMAKE_CXX_COMPILER_ID "Clang"' $(ASAN_DIR)/CMakeFiles/*/CMakeCXXCompiler.cmake || \
	  rm -rf $(ASAN_DIR)
	@cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DPANDREL_SANITIZE=ON \
	  -DPANDREL_WINDOWS=ON -DPANDREL_TESTS=ON -DPANDREL_BENCHMARKS=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@$(SANITIZER_TESTS)

# clang-tidy with the checks of .clang-tidy over the main build's files (scripts/clang-tidy).
tidy: build
	@JOBS=$(JOBS) scripts/clang-tidy $(BUILD_DIR)

# The Debian package, build/pandrel-import_VERSION_ARCH.deb, by dpkg-buildpackage from a clean copy
# of the source tree: `sudo apt install ./build/pandrel-import_*.deb`.
package: setup
	@JOBS=$(JOBS) scripts/package $(BUILD_DIR)

# crd2pandrel.exe for Windows, cross-built by MinGW-w64 and linked statically
# (build-windows/crd2pandrel.exe), and the zip people download beside it.
windows: setup
	@cmake -S . -B $(WINDOWS_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64.cmake) >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(WINDOWS_DIR)
