# Kep: build, test and play. Each target first installs the Debian packages
# it needs when they are missing, then drives CMake.
#
#   make run     build the game if needed and play, with ./data as the story
#   make test    configure, build and run every test
#   make install install the game, the story tools, the story and the
#                manuals under PREFIX (/usr/local), below DESTDIR if set
#   make uninstall  remove everything make install put there
#   make deb     build the Debian packages kep and kep-web in build-deb/
#   make deb-test  build them twice offline, compare, check them and play
#                them unpacked
#   make bench   build optimised and run the benchmarks
#   make bench-web   kep-web with 10, 100 and 200 scripted players, beside
#                ping flooders, and the bytes of a visit
#   make bench-html  the published page: its size, its title and page turn
#   make fuzz    run each fuzz target for a bounded time
#   make format-check   list the files clang-format would change

# The Debian packages, by what needs them. The game alone needs the first
# list; every other list adds to it.
RUN_PACKAGES := cmake ninja-build g++ libncurses-dev
# kep-web: Boost's headers (Beast, Asio) to build it (its page's terminal
# emulator is in the repository, web/vendor/), brotli to compress its page
# (gzip alone without it), Chromium for its browser test and haproxy for its
# test behind a load balancer; npm (with node) fetches the tests' packages.
# A node installed otherwise, with its own npm, serves too.
WEB_PACKAGES := libboost-dev brotli chromium haproxy
# kep-build --html: Emscripten compiles the game for the published page.
HTML_PACKAGES := emscripten
TEST_PACKAGES := $(RUN_PACKAGES) pkg-config libgtest-dev libgmock-dev \
                 libvterm-dev graphviz python3 $(WEB_PACKAGES) $(HTML_PACKAGES)
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev
FUZZ_PACKAGES := $(RUN_PACKAGES) clang libclang-rt-14-dev
FORMAT_PACKAGES := clang-format
# make deb: the package's Build-Depends (debian/control) and the tools
# that build it; make deb-test adds lintian, appstreamcli, systemd-analyze
# and util-linux's unshare.
DEB_PACKAGES := $(RUN_PACKAGES) dpkg-dev debhelper libboost-dev lintian \
                appstream systemd util-linux brotli $(HTML_PACKAGES)

BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all build run test bench bench-web bench-html fuzz format-check clean tools install \
        uninstall \
        deb deb-test deps-run deps-test deps-bench deps-fuzz deps-format \
        deps-deb

all: build

# $(call install-missing,what,packages): installs the packages that are not
# installed (as root), or says how to; one line when all are present.
define install-missing
	@missing=""; \
	for p in $(2); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then \
	  echo "Packages for $(1): all present."; \
	elif [ "$$(id -u)" = 0 ]; then \
	  echo "Installing for $(1):$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || exit 1; \
	else \
	  echo "Missing packages for $(1). Run:"; \
	  echo "  sudo apt-get update && sudo apt-get install -y$$missing"; \
	  exit 1; \
	fi
endef

# npm, from Debian when no npm is on the PATH.
define install-npm
	@command -v npm >/dev/null 2>&1 || { \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing npm"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y npm || exit 1; \
	  else \
	    echo "Missing npm. Run:"; \
	    echo "  sudo apt-get update && sudo apt-get install -y npm"; \
	    exit 1; \
	  fi; }
endef

deps-run:
	$(call install-missing,make run,$(RUN_PACKAGES))
deps-test:
	$(call install-missing,make test,$(TEST_PACKAGES))
	$(call install-npm)
deps-bench:
	$(call install-missing,make bench,$(BENCH_PACKAGES))
deps-fuzz:
	$(call install-missing,make fuzz,$(FUZZ_PACKAGES))
deps-format:
	$(call install-missing,make format-check,$(FORMAT_PACKAGES))
deps-deb:
	$(call install-missing,make deb,$(DEB_PACKAGES))

# The game alone: a build folder configured without the tests, unless one is
# already configured (then it is only brought up to date).
run: deps-run
	@[ -f $(BUILD)/build.ninja ] || \
	  cmake -S . -B $(BUILD) -G Ninja -DKEP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target kep
	./$(BUILD)/kep

# The game and the story tools for authors (kep-check, kep-build), without
# the tests.
tools: deps-run
	@[ -f $(BUILD)/build.ninja ] || \
	  cmake -S . -B $(BUILD) -G Ninja -DKEP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target kep kep-check kep-build

# What an installation holds: the programs and the compressed manual pages.
INSTALL_TARGETS := kep kep-check kep-build install-files
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_MANIFEST ?= $(BUILD)/kep-installed.txt

# Installs under PREFIX, below DESTDIR when set (a staging folder), says
# where the game went and whether that is on PATH, and adds what it wrote
# (files, and the folders it made) to INSTALL_MANIFEST, which
# `make uninstall` removes again. kep-web comes too where Boost's headers
# are installed; configuring says so loudly where they are not.
install: deps-run
	@[ -f $(BUILD)/build.ninja ] || \
	  cmake -S . -B $(BUILD) -G Ninja -DKEP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target $(INSTALL_TARGETS)
	DESTDIR="$(DESTDIR)" KEP_INSTALL_MANIFEST="$(INSTALL_MANIFEST)" \
	  packaging/source-install install "$(BUILD)" "$(PREFIX)"

uninstall:
	KEP_INSTALL_MANIFEST="$(INSTALL_MANIFEST)" \
	  packaging/source-install uninstall "$(BUILD)"

# The Debian packages kep and kep-web (and their -dbgsym), built from
# debian/ by dpkg-buildpackage in a copy of the tree under $(DEB_BUILD),
# where they are left.
DEB_BUILD ?= build-deb
deb: deps-deb
	packaging/build-deb $(DEB_BUILD)

# The packages built twice with no network and compared byte for byte,
# then their files, fields, lintian's verdict, the AppStream data and the
# service checked, and both played unpacked in a temporary root with the
# installed game's tests and kep-web's players test (built in $(BUILD)).
deb-test: deps-deb build
	tests/package/check-deb $(DEB_BUILD) $(BUILD)

# Everything, tests included.
build: deps-test
	cmake -S . -B $(BUILD) -G Ninja -DKEP_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure

# Benchmarks: an optimised build of its own; bench/run.sh prints the figures.
BENCH_BUILD ?= build-bench
bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKEP_TESTS=OFF -DKEP_BENCH=ON
	cmake --build $(BENCH_BUILD) --target kep kep-check kep-build kep_bench \
	  make_story memory_bench check_bench build_bench
	bench/run.sh $(BENCH_BUILD)

# kep-web's benchmark: scripted players over WebSocket against an optimised
# build; web/test/web_bench.mjs prints the figures.
bench-web: deps-test
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKEP_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target kep kep-web
	cd web/test && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
	node web/test/web_bench.mjs $(BENCH_BUILD)/kep-web .

# The published page's benchmark: the shipped story published with
# kep-build --html, its size by part, and the title and a page turn in
# headless Chromium against kep-web, with the largest story too;
# web/test/published_bench.mjs prints the figures.
bench-html: deps-test deps-bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKEP_TESTS=OFF -DKEP_BENCH=ON
	cmake --build $(BENCH_BUILD) --target kep kep-web kep-build kep-engine-page \
	  kep-web-page make_story
	cd web/test && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
	rm -rf $(BENCH_BUILD)/published && mkdir -p $(BENCH_BUILD)/published
	$(BENCH_BUILD)/make_story $(BENCH_BUILD)/published/largest
	$(BENCH_BUILD)/kep-build --html $(BENCH_BUILD)/published/story.html \
	  episodes/*.kep >/dev/null
	KEP_WEB=$(BENCH_BUILD)/kep-web KEP_STORY=. node web/test/published_bench.mjs \
	  $(BENCH_BUILD)/published/story.html $(BENCH_BUILD)/published/largest

# Fuzz targets: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of their own; the run takes
# 4 x FUZZ_SECONDS (60 under CI=true), two targets at once (fuzz/run.sh).
FUZZ_BUILD ?= build-fuzz
ifeq ($(CI),true)
FUZZ_SECONDS ?= 60
else
FUZZ_SECONDS ?= 15
endif
fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	  -DKEP_TESTS=OFF -DKEP_SANITIZE=ON -DKEP_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target fuzz_reader fuzz_game fuzz_check fuzz_build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The sources as .clang-format lays them out: every C++ file git tracks under
# src/, tools/, tests/, web/, bench/ and fuzz/.
format-check: deps-format
	.ci/check-format

clean:
	rm -rf $(BUILD)
