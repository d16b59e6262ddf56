# Two entry points: `make run` and `make test`. Both install what is missing first, so a fresh
# Debian machine needs nothing but this checkout.

BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
PORT       ?= 8080
ADDRESS    ?= 127.0.0.1
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo

# What the service needs to build and run, then what only the tests and benchmarks need (the
# reference ephemeris and the fuzzing compiler; the fuzzing runtime that matches the installed
# clang is added in deps-test, the browser comes with the e2e block below).
APT_RUN  = cmake g++ make libboost-dev zlib1g-dev
APT_TEST = libgtest-dev libbenchmark-dev libswe-dev clang

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build build-server run test test-fast deps deps-test tsan bench clean

all: build

define apt_install
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call apt_install,$(APT_RUN))

# libFuzzer's runtime is packaged per clang release (libclang-rt-14-dev on Debian 12); older
# releases ship it with clang itself, so the package is installed only where it exists.
deps-test: deps
	$(call apt_install,$(APT_TEST))
	@p=libclang-rt-$$(clang -dumpversion | cut -d. -f1)-dev; \
	if ! dpkg -s $$p >/dev/null 2>&1; then \
	  $(SUDO) apt-get update -qq; \
	  if apt-cache show $$p >/dev/null 2>&1; then \
	    echo "Installing: $$p"; \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$p; \
	  fi; \
	fi

# The service alone: a first configuration leaves out the tests and benchmarks; a build folder
# that the tests configured already is used as it is.
build-server: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DFORECAST_TESTS=OFF -DFORECAST_BENCH=OFF
	cmake --build $(BUILD) -j$(JOBS) --target forecast-server

build: deps-test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DFORECAST_TESTS=ON -DFORECAST_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS)

# The server prints the address to open once it listens.
run: build-server
	$(BUILD)/src/web/forecast-server --data-folder data/ --address $(ADDRESS) --port $(PORT)

# Every test, then the whole suite once more under AddressSanitizer and UBSan.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_FLAGS) -DFORECAST_SANITIZE=ON -DFORECAST_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j$(JOBS)
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j$(JOBS)

test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The whole suite under ThreadSanitizer, the load test's servers included.
tsan: deps-test
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_FLAGS) -DFORECAST_TSAN=ON -DFORECAST_BENCH=OFF
	cmake --build $(BUILD_TSAN) -j$(JOBS)
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x $$b ] && $$b; done

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)

# ---- Browser tests of the web front end (e2e/) --------------------------------------------
# Debian's Chromium driven by playwright-core from npm (pinned in e2e/package-lock.json); each
# test starts its own forecast-server on a free loopback port over a scratch copy of data/.
# Node and npm come from Debian only when no npm is on the path.
.PHONY: e2e deps-e2e

deps-e2e:
	$(call apt_install,chromium)
	@command -v npm >/dev/null 2>&1 || { echo "Installing: nodejs npm"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm; }

e2e: build deps-e2e
	cd e2e && npm ci --no-audit --no-fund && \
	  FORECAST_SERVER=$(abspath $(BUILD))/src/web/forecast-server npm test

test: e2e

# ---- Fuzzing (fuzz/) ----------------------------------------------------------------------
# libFuzzer targets built with clang in a folder of their own: a few seconds each in
# `make test`, a minute each in `make fuzz` (fuzz/run.sh TIME for longer runs).
.PHONY: fuzz fuzz-short

fuzz-short: deps-test
	FUZZ_BUILD=$(BUILD_FUZZ) fuzz/run.sh 5

fuzz: deps-test
	FUZZ_BUILD=$(BUILD_FUZZ) fuzz/run.sh 60

test: fuzz-short
