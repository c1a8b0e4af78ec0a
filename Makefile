# make play   builds and starts a local game in a scratch copy of demo/
# make test   builds (plain and sanitized) and runs every test
# make bench  builds and runs the benchmarks
# make deb    builds the Debian packages libhingeway1, libhingeway-dev, tumblerock
BUILD ?= build
ASAN_BUILD ?= build-asan
PLAY_BUILD ?= build-play
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps build build-asan play test bench install deb clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMBLEROCK_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTUMBLEROCK_SANITIZE=ON -DTUMBLEROCK_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# Builds the game alone, in a build of its own without the tests and the
# benchmarks, so the first play needs only a compiler, CMake and libtelnet.
play:
	@scripts/install-deps.sh play
	@cmake -S . -B $(PLAY_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUMBLEROCK_TESTS=OFF -DTUMBLEROCK_BENCH=OFF >/dev/null
	@cmake --build $(PLAY_BUILD) -j $(JOBS) --target tumblerock
	@scripts/play.sh $(PLAY_BUILD)

test: build build-asan
	@scripts/run-tests.sh $(BUILD) $(ASAN_BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

# Builds only what it installs, in a build of its own: a sysop needs neither
# the tests nor their packages (only a compiler, CMake and libtelnet).
INSTALL_BUILD ?= build-install
install:
	@cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DTUMBLEROCK_TESTS=OFF -DTUMBLEROCK_BENCH=OFF >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS)
	@DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

# The packages, in DEB_OUT, from a build of their own with Debian's flags.
DEB_BUILD ?= build-deb
DEB_OUT ?= deb
deb: deps
	@scripts/make-deb.sh $(DEB_BUILD) $(DEB_OUT)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PLAY_BUILD) $(INSTALL_BUILD) $(DEB_BUILD) $(DEB_OUT) fuzz-build
