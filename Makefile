# Set-up, build and test in two commands: `make run` and `make test`.
# Trees: build/ (optimised: run, benchmarks, tools), build-asan/ (tests under
# ASan + UBSan), build-fuzz/ (clang + libFuzzer).
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
FUZZ_SECONDS ?= 30

.PHONY: all bootstrap build build-asan test unit fuzz fuzz-build bench run desktop sim clean frontend frontend-test \
        bootstrap-windows windows test-windows test-windows-quick run-windows wine-prefix windows-installer \
        test-windows-update windows-screenshot package package-arm64 tsan soak

all: build

bootstrap:
	@./scripts/bootstrap.sh

build/build.ninja: CMakeLists.txt
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELVO_TESTS=OFF

build: bootstrap build/build.ninja
	cmake --build build -j $(JOBS)

build-asan/build.ninja: CMakeLists.txt
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQELVO_SANITIZE=ON -DQELVO_BENCHMARKS=OFF

build-asan: bootstrap build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)

# Every test: unit and integration tests under the sanitizers, the front-end's tests, a short run
# of every fuzzer, then the Windows build's crypto known answers and console tests under Wine (the
# whole Windows set is `make test-windows`). The front-end is built first, so the desktop window
# test shows the real page.
test: build-asan frontend
	cd build-asan && ctest --output-on-failure -j $(JOBS) --timeout 300
	$(MAKE) --no-print-directory frontend-test
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)
	$(MAKE) --no-print-directory test-windows-quick

# One test binary or filter: make unit T=console_tests F='parse_frame.*'
unit: build-asan
	./build-asan/bin/$(T) --gtest_filter='$(or $(F),*)'

# The console frame fuzzer, and the two that drive the whole service (HTTP requests,
# control-socket messages).
build-fuzz/build.ninja: CMakeLists.txt
	CXX=clang++ CC=clang cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELVO_FUZZ=ON

fuzz-build: bootstrap build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	./scripts/run-fuzzers.sh build-fuzz/bin $(FUZZ_SECONDS)

bench: build
	@for b in build/bin/*_bench; do echo "== $$b"; $$b; done

# MODEL=vantrel32 picks the simulated console; SHOW=<file> starts it from a saved show file.
run: build frontend
	QELVO_SIM_MODEL='$(MODEL)' QELVO_SIM_SHOW='$(SHOW)' ./scripts/run.sh

# The desktop program (window and tray icon) against the simulator.
desktop: build frontend
	./scripts/desktop.sh

# Windows: the service, the simulator and the tests cross-built with MinGW-w64 (build-windows/),
# run under Wine in a prefix of their own (build-windows/wine-prefix, set up on first use).
# WINDOWS_OPT: -O1 by default; -O0 compiles in about two thirds of the time, for test runs only.
WINDOWS_OPT ?= -O1
build-windows/build.ninja: CMakeLists.txt cmake/mingw-w64-x86_64.cmake cmake/windows_deps.cmake
	cmake -S . -B build-windows $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="$(WINDOWS_OPT) -DNDEBUG" -DQELVO_BENCHMARKS=OFF

bootstrap-windows:
	@./scripts/bootstrap.sh windows

windows: bootstrap-windows build-windows/build.ninja
	cmake --build build-windows -j $(JOBS)

wine-prefix: bootstrap-windows
	./scripts/wine-run.sh cmd /c exit

# Every Windows test program, desktop_tests (qelvo-mixer.exe and its Win32 tray under Wine on Xvfb)
# among them; `make windows` builds them all.
test-windows: windows wine-prefix
	cd build-windows && ctest --output-on-failure -j $(JOBS) --timeout 900

# The part of the Windows tests that `make test` runs: cheap to cross-build, what must give the
# same bytes on both systems (the PIN hashes in config.json and musicians.json), and the async
# layer on Windows' sockets and timers.
WINDOWS_QUICK_TESTS := platform_tests console_tests async_tests
test-windows-quick: bootstrap-windows build-windows/build.ninja wine-prefix
	cmake --build build-windows -j $(JOBS) --target $(WINDOWS_QUICK_TESTS)
	cd build-windows && ctest --output-on-failure -j $(JOBS) --timeout 900 -R '^($(subst $(eval) ,|,$(WINDOWS_QUICK_TESTS)))$$'

# The installer, build-windows/Qelvo-Mixer-Setup-<version>.exe (NSIS): the programs, the built
# front-end and the CA bundle, installed per user.
windows-installer: bootstrap-windows build-windows/build.ninja resources/static/index.html
	cmake --build build-windows -j $(JOBS) --target windows-installer

# An update played whole under Wine (a few minutes; not part of `make test`): that installer, and a
# newer one the service downloads from a loopback release service and starts.
test-windows-update: windows-installer
	cmake --build build-windows -j $(JOBS) --target windows-installer-next
	cd build-windows && ctest --output-on-failure --timeout 900 -R '^windows_update$$'

run-windows: windows frontend wine-prefix
	QELVO_BIN_DIR=$(CURDIR)/build-windows/bin QELVO_WINE=1 ./scripts/run.sh

clean:
	rm -rf build build-asan build-fuzz build-windows build-tsan build-arm64

# The Debian package of the optimised tree, build/package/qelvo-mixer_<version>_<arch>.deb:
# lintian must find no errors, and it must install, run and remove cleanly in a throwaway root.
# (`make test` runs that last check on a package of the sanitizer tree.)
package: build/build.ninja frontend
	@./scripts/bootstrap.sh package
	cmake --build build -j $(JOBS) --target qelvo-mixer-server qelvo-mixer qelvo-console-sim
	rm -rf build/package
	cd build && cpack
	lintian --fail-on error --tag-display-limit 0 build/package/qelvo-mixer_*.deb
	tests/package/install_test.sh --deb build/package/qelvo-mixer_*.deb

# The same for a Raspberry Pi-class box (no desktop program), cross-built in build-arm64/ and
# started under qemu against the simulator (not in `make test`).
package-arm64: frontend
	@./scripts/bootstrap.sh arm64
	cmake -S . -B build-arm64 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELVO_TESTS=OFF -DQELVO_BENCHMARKS=OFF
	cmake --build build-arm64 -j $(JOBS) --target qelvo-mixer-server qelvo-console-sim
	rm -rf build-arm64/package
	cd build-arm64 && DEB_HOST_ARCH=arm64 DEB_HOST_MULTIARCH=aarch64-linux-gnu cpack
	tests/package/arm64_test.sh build-arm64/package/qelvo-mixer_*_arm64.deb

# The tests under ThreadSanitizer, in a tree of their own (build-tsan/). Not in `make test`: a
# whole second build of the tests (see the README).
build-tsan/build.ninja: CMakeLists.txt
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQELVO_TSAN=ON -DQELVO_BENCHMARKS=OFF

tsan: bootstrap build-tsan/build.ninja frontend
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# A compressed show night under console faults (not in `make test`): SOAK_MINUTES rounds of a
# minute against the optimised service program.
SOAK_MINUTES ?= 30
soak: bootstrap build/build.ninja
	cmake --build build -j $(JOBS) --target qelvo-mixer-server qelvo-soak
	./build/bin/qelvo-soak --server build/bin/qelvo-mixer-server --minutes $(SOAK_MINUTES)

# Web front-end (frontend/ -> resources/static/): npm ci when the lock file changes, a build
# when a source changes. Its browser tests run the service and simulator of build-asan/, the
# tree `make test` has just built, so no second tree is compiled for them.
FRONTEND_SOURCES := $(shell find frontend/src frontend/public -type f 2>/dev/null) \
  $(wildcard frontend/index.html frontend/*.config.* frontend/tsconfig.json frontend/package.json)

frontend/node_modules/.package-lock.json: frontend/package-lock.json
	cd frontend && npm ci --no-audit --no-fund

resources/static/index.html: frontend/node_modules/.package-lock.json $(FRONTEND_SOURCES)
	cd frontend && npm run build

frontend: bootstrap resources/static/index.html

frontend-test: frontend build-asan
	cd frontend && npm test
	cd frontend && QELVO_BIN_DIR=$(CURDIR)/build-asan/bin npm run test:browser

# The installed desktop program in a Wine desktop on a virtual display, its tray menu open:
# build-windows/screenshots/windows-tray.png.
windows-screenshot: windows-installer
	./scripts/windows-screenshot.sh
