# Two commands for a fresh Debian machine:
#   make run    set up, build and start the program in BASE, by default in a
#               sample base folder made on first use (see SAMPLE_HOME)
#   make test   set up, build and run every test
BUILD ?= build
BASE ?=
# Where `make run` without BASE keeps its sample: the base folder sample/ and
# the source folder カメラ/ beside it, made by tools/make-sample.sh when missing
# and never overwritten.
SAMPLE_HOME = $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/pelmora
PREFIX ?= /usr/local
SANITIZE ?=
JOBS ?= $(shell nproc)

PACKAGES = g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libjpeg-dev libpng-dev libexif-dev libicu-dev libssl-dev \
           libheif-dev libraw-dev qt6-image-formats-plugins \
           libgl-dev libxcb1-dev librsvg2-bin fonts-ipafont-gothic xdg-utils qt6-translations-l10n python3 \
           libjpeg-turbo-progs xvfb xdotool dbus-x11 at-spi2-core python3-pyatspi openbox
# What `make deb` needs beyond those: Debian's packaging tools, the
# checkers CI runs on the package, and xdg-user-dir for its launcher test.
DEB_PACKAGES = debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream xdg-user-dirs

ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DPELMORA_SANITIZE=ON
else
  CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all setup build run test install deb bench bench-build fuzz fuzz-build clean

all: build

setup:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
ifeq ($(BASE),)
	@sh tools/make-sample.sh "$(SAMPLE_HOME)"
	@echo "Starting in the sample base folder $(SAMPLE_HOME)/sample, with its pictures to file, $(SAMPLE_HOME)/カメラ, as the source folder"
	cd "$(SAMPLE_HOME)/sample" && "$(CURDIR)/$(BUILD)/app/pelmora" "$(SAMPLE_HOME)/カメラ"
else
	cd "$(BASE)" && "$(CURDIR)/$(BUILD)/app/pelmora"
endif

# setup has installed the accessibility walk's tools: a missing one fails it.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen PELMORA_REQUIRE_A11Y=1 ctest --output-on-failure -j $(JOBS)

# The benchmarks built in release mode (CI compiles them without running them).
bench-build: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)

# The benchmark programs, the thumbnail view's and the filed marks' after the
# others; CASES picks cases of the first, THUMB_CASES of the second (thumbs,
# thumbs-memory, thumbs-list100k), MARK_CASES of the third (marks-cold,
# marks-warm, marks-gap, marks-memory, shot-order), and naming some sets runs
# only their programs.
NO_CASES = $(if $(CASES)$(THUMB_CASES)$(MARK_CASES),,1)
bench: bench-build
	@status=0; \
	if [ -n "$(CASES)" ] || [ -n "$(NO_CASES)" ]; then \
	  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build-bench/bench/pelmora_bench $(CASES) || status=1; \
	fi; \
	if [ -n "$(THUMB_CASES)" ] || [ -n "$(NO_CASES)" ]; then \
	  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build-bench/bench/pelmora_bench_thumbs $(THUMB_CASES) || status=1; \
	fi; \
	if [ -n "$(MARK_CASES)" ] || [ -n "$(NO_CASES)" ]; then \
	  LC_ALL=C.UTF-8 build-bench/bench/pelmora_bench_marks $(MARK_CASES) || status=1; \
	fi; \
	if [ -n "$(NO_CASES)" ]; then QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build-bench/bench/pelmora_bench_kinds || status=1; fi; \
	exit $$status

# Fuzzing with clang's libFuzzer: builds the targets in fuzz/ and runs each for
# FUZZ_SECONDS on a fresh copy of the seed corpus that fuzz/make_corpus.py
# writes. Inputs that crash, leak or hang land in build-fuzz/artifacts and are
# copied to fuzz/regressions/<target>, which `make test` replays.
FUZZ_SECONDS ?= 60
FUZZ_BUILD = build-fuzz
FUZZ_PACKAGES = clang libclang-rt-14-dev
FUZZ_FLAGS = -workers=1 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1

# `make fuzz-build` only compiles the targets (CI does, so that they keep
# building).
fuzz-build:
	$(MAKE) setup PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_bmp fuzz_jpeg fuzz_numberedname fuzz_heif fuzz_raw fuzz_qtimage

fuzz: fuzz-build
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) && cmake --build $(BUILD) -j $(JOBS) --target pelmora_imageseeds
	rm -rf $(FUZZ_BUILD)/seeds && python3 fuzz/make_corpus.py $(FUZZ_BUILD)/seeds
	QT_QPA_PLATFORM=offscreen $(BUILD)/tests/pelmora_imageseeds $(FUZZ_BUILD)/seeds
	@mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/artifacts
	@for t in bmp jpeg numberedname heif raw qtimage; do \
	  rm -rf $(FUZZ_BUILD)/corpus/$$t && cp -r $(FUZZ_BUILD)/seeds/$$t $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	  if [ $$t = numberedname ]; then extra="-max_len=512 -use_value_profile=1"; else extra="-max_len=16384 -dict=fuzz/$$t.dict"; fi; \
	  echo "== fuzz_$$t, $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t $(FUZZ_FLAGS) $$extra -max_total_time=$(FUZZ_SECONDS) \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- $(FUZZ_BUILD)/corpus/$$t; status=$$?; \
	  for found in $(FUZZ_BUILD)/artifacts/$$t-*; do \
	    [ -e "$$found" ] || continue; mkdir -p fuzz/regressions/$$t; cp "$$found" fuzz/regressions/$$t/; \
	    echo "kept $$found in fuzz/regressions/$$t: tst_fuzzreplay replays it"; \
	  done; \
	  [ $$status = 0 ] || exit $$status; \
	done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, pelmora_<version>_<arch>.deb, left in this folder. It is
# built by dpkg-buildpackage (debhelper over the CMake build) in a copy of
# this tree without its build folders, build-deb/pelmora/, so that nothing
# built before leaks into it; the build's .changes and .buildinfo stay in
# build-deb/.
DEB_BUILD = build-deb
deb:
	$(MAKE) setup PACKAGES="$(PACKAGES) $(DEB_PACKAGES)"
	rm -rf $(DEB_BUILD) && mkdir -p $(DEB_BUILD)/pelmora
	tar -c --exclude-vcs --exclude=./build --exclude='./build-*' --exclude='./pelmora_*' . | tar -x -C $(DEB_BUILD)/pelmora
	cd $(DEB_BUILD)/pelmora && dpkg-checkbuilddeps && dpkg-buildpackage -b -us -uc -j$(JOBS)
	rm -f pelmora_*.deb
	mv $(DEB_BUILD)/pelmora_*.deb .
	@ls -l pelmora_*.deb

clean:
	rm -rf build build-sanitize build-bench build-fuzz build-deb
