# The whole set-up on a fresh Debian 12 or 13 machine:
#   make run    installs what is missing, builds, starts the program
#   make test   the same set-up, then every test through CTest
BUILD ?= build
JOBS ?= $(shell nproc)

# RUN_PACKAGES ends with what is only loaded at run time: the GL driver the
# engine opens, and the X core fonts the error box and the settings dialog
# draw with (only a Recommends of the X server, so never there by chance).
RUN_PACKAGES := cmake make g++ pkg-config libogre-1.12-dev libois-dev liblua5.2-dev \
	libsdl2-dev libx11-dev libxrandr-dev libxi-dev fonts-dejavu-core \
	libgl1-mesa-dri xfonts-base
TEST_PACKAGES := $(RUN_PACKAGES) googletest libgtest-dev libbenchmark-dev xvfb xdotool x11-utils xclip \
	imagemagick openbox
BENCH_PACKAGES := $(TEST_PACKAGES) gnuplot-nox
# The Windows build (cross-compiled) and its run under Wine. The native g++
# and the Linux engine build the mesh generator and the icon maker, which
# run on the build machine during the build.
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64 g++ googletest libogre-1.12-dev fonts-dejavu-core \
	xz-utils patch unzip libz-mingw-w64-dev
WINDOWS_TEST_PACKAGES := $(WINDOWS_PACKAGES) $(TEST_PACKAGES) wine wine64 unzip
# What .ci/run uses on the host; the Windows build and the README's test
# command run in the clean rooms, which install their own (make fresh-check).
CI_PACKAGES := $(BENCH_PACKAGES) clang-14 libclang-rt-14-dev valgrind \
	clang-format clang-tidy-14
WIN_BUILD ?= build-windows

.PHONY: all build run test bench deps-run deps-test deps-bench deps-ci check-windows \
	windows test-windows deps-windows deps-test-windows \
	sanitize fuzz memcheck screenshots format tidy clean fresh-check ci-from-nothing

all: build

deps-run:
	@tools/install-deps.sh $(RUN_PACKAGES)
deps-test:
	@tools/install-deps.sh $(TEST_PACKAGES)
deps-bench:
	@tools/install-deps.sh $(BENCH_PACKAGES)
deps-ci:
	@tools/install-deps.sh $(CI_PACKAGES)
deps-windows:
	@tools/install-deps.sh $(WINDOWS_PACKAGES)
deps-test-windows:
	@tools/install-deps.sh $(WINDOWS_TEST_PACKAGES)

# Configuring every time is cheap, and picks up packages installed since.
# TESTS=ON or OFF builds the tests or leaves them out (make run needs none of
# the test packages); left empty, the build folder keeps its last choice.
TESTS ?=
build:
	cmake -S . -B $(BUILD) $(if $(TESTS),-DVELLICOR_TESTS=$(TESTS))
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	@$(MAKE) --no-print-directory build TESTS=OFF
	cd $(BUILD)/bin && ./vellicor $(ARGS)

test: deps-test
	@$(MAKE) --no-print-directory build TESTS=ON
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j 2 -LE memcheck

# A full run (no BENCH_ARGS) also puts its plot into docs/.
bench: deps-bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVELLICOR_BENCH=ON -DVELLICOR_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench/bench && ../../tests/with-xvfb.sh ./vellicor_bench $(BENCH_ARGS); \
	  status=$$?; \
	  $(if $(BENCH_ARGS),,[ ! -f scene-costs.png ] || cp scene-costs.png $(CURDIR)/docs/;) \
	  exit $$status

# The program and every test under AddressSanitizer and UBSan.
sanitize: deps-test
	cmake -S . -B $(BUILD)-asan -DVELLICOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure --no-tests=error -j 2 -LE memcheck

# A whole console session under valgrind's memcheck (minutes).
MEMCHECK_PACKAGES := $(TEST_PACKAGES) valgrind
memcheck:
	@tools/install-deps.sh $(MEMCHECK_PACKAGES)
	@$(MAKE) --no-print-directory build TESTS=ON
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -L memcheck

# The Windows sources compiled: now the whole Windows build (needs WIN_DEPS).
check-windows: windows

# The whole program for 64-bit Windows: $(WIN_BUILD)/Vellicor-win64.zip.
# WIN_DEPS names the folder of the four dependency source archives (see the
# README); they are built once into a cache outside the tree.
windows: deps-windows
	@test -n "$(WIN_DEPS)" || { echo "make windows: give WIN_DEPS=<folder of the source archives>" >&2; exit 2; }
	@prefix=$$(windows/build-deps.sh "$(WIN_DEPS)") && \
	  cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DVELLICOR_WIN_PREFIX="$$prefix" -DOGRE_DIR="$$prefix/CMake" && \
	  cmake --build $(WIN_BUILD) -j $(JOBS)
	windows/check-imports.sh $(WIN_BUILD)/Vellicor-win64.zip
	windows/check-zip.sh $(WIN_BUILD)/Vellicor-win64.zip $(WIN_BUILD)

# The Windows build's unit tests and end-to-end journey under Wine, from the
# unpacked zip, on a private Xvfb; needs make windows first.
test-windows: deps-test-windows
	@$(MAKE) --no-print-directory build TESTS=ON
	tests/windows/run.sh $(WIN_BUILD) $(BUILD)

# libFuzzer targets under ASan/UBSan; each runs FUZZ_SECONDS from the seeds.
# The paths are absolute: the targets that start the engine move into the
# program's working folder.
FUZZ_SECONDS ?= 60
FUZZ_DIR = $(abspath $(BUILD)-fuzz)
FUZZ_TARGETS := ConsoleKeys Bindings Resources
# The program's build set, clang with its fuzzer runtime, and the private
# Xvfb the targets that start the engine run on.
FUZZ_PACKAGES := $(RUN_PACKAGES) clang-14 libclang-rt-14-dev xvfb x11-utils
fuzz:
	@tools/install-deps.sh $(FUZZ_PACKAGES)
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELLICOR_FUZZ=ON -DVELLICOR_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  (cd $(FUZZ_DIR)/findings && ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 \
	    $(CURDIR)/tests/with-xvfb.sh $(FUZZ_DIR)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/ \
	    $(FUZZ_DIR)/corpus/$$t $(CURDIR)/fuzz/corpus/$$t) || exit 1; \
	done

# The committed HEAD on fresh minimal Debian 12 and 13 roots, built from
# nothing, with only make added: make test, then (Debian 12, when WIN_DEPS
# is given) make windows and make test-windows, then make run with Accept, a
# black window and Escape (as root; see tools/fresh-check.sh). These are
# the host's tools for it (mount too: a minimal Debian lacks it).
FRESH_CHECK_PACKAGES := mmdebstrap mount git xvfb xdotool imagemagick
fresh-check:
	JOBS=$(JOBS) WIN_DEPS=$(WIN_DEPS) tools/fresh-check.sh $(FRESH_CHECK_PACKAGES)
# The whole of .ci/run on a Debian 12 root with nothing but make and git:
# what a new CI machine does, proven without one (about an hour; not in CI).
ci-from-nothing:
	JOBS=$(JOBS) WIN_DEPS=$(WIN_DEPS) VELLICOR_FRESH_SUITES=bookworm VELLICOR_FRESH_CI=1 \
	  tools/fresh-check.sh $(FRESH_CHECK_PACKAGES)

# The README's pictures are the end-to-end tests' own screenshots.
screenshots: test
	cp $(BUILD)/screenshots/console.png $(BUILD)/screenshots/scene.png \
	  $(BUILD)/screenshots/turned.png $(BUILD)/screenshots/solar.png \
	  $(BUILD)/screenshots/mouse-orbit.png $(BUILD)/screenshots/output.png docs/

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# clang-tidy (.clang-tidy) over the program and its build tools; any finding fails.
tidy:
	cmake -S . -B $(BUILD)-tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVELLICOR_TESTS=OFF > /dev/null
	run-clang-tidy-14 -quiet -j $(JOBS) -p $(BUILD)-tidy \
	  '$(CURDIR)/(app|input|scene|console|script|platform|tools)/' > $(BUILD)-tidy/tidy.log 2>&1
	@! grep -E 'warning:|error:' $(BUILD)-tidy/tidy.log
	@echo "clang-tidy: no findings"

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz $(BUILD)-tidy $(WIN_BUILD)
