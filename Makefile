# The two commands a user needs: `make run` and `make test`. Everything else is plumbing.

BUILD_DIR   ?= build
ASAN_DIR    ?= build-asan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DPANDREL_WERROR=ON
endif

.PHONY: all setup build run test test-sanitize package format clean

all: build

setup:
	@scripts/setup

# The options are given every time, so that a build folder configured otherwise before cannot
# leave the windows or their tests out.
build: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DPANDREL_WINDOWS=ON -DPANDREL_TESTS=ON \
	  -DPANDREL_SANITIZE=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run $(BUILD_DIR)

# Every skipped test is listed with its reason; with CI set, a test skipped for want of a package
# that scripts/setup installs fails the run (scripts/skipped-tests).
test: build test-sanitize
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) \
	  --output-junit $(abspath $(BUILD_DIR))/ctest-results.xml
	@scripts/skipped-tests $(BUILD_DIR)/ctest-results.xml $(ASAN_DIR)/ctest-results.xml

# The engine and the command again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	@cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DPANDREL_SANITIZE=ON -DPANDREL_WINDOWS=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) \
	  --output-junit $(abspath $(ASAN_DIR))/ctest-results.xml

# The Debian package, build/pandrel-import_VERSION_ARCH.deb, by dpkg-buildpackage from a clean copy
# of the source tree: `sudo apt install ./build/pandrel-import_*.deb`.
package: setup
	@JOBS=$(JOBS) scripts/package $(BUILD_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)
