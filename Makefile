# The two commands: `make run` (optimised build, then start the program) and `make test`
# (sanitized build, then every test). `make bench` runs the benchmarks, optimised; `make fuzz`
# fuzzes every reader of outside input for FUZZ_SECONDS each (installs clang first).

# Jobs at once: the cores, or fewer when the memory available would not hold them (about 2 GB a
# sanitized compile, 1.2 GB an optimised one; scripts/jobs). JOBS=N sets the count for all.
SANITIZED_JOBS = $(or $(JOBS),$(shell scripts/jobs 2048))
OPTIMISED_JOBS = $(or $(JOBS),$(shell scripts/jobs 1229))
TEST_RUN_JOBS = $(or $(JOBS),$(shell scripts/jobs 1024))
GENERATOR := -G Ninja
TEST_DIR := build/test
RELEASE_DIR := build/release
BENCH_DIR := build/bench

.PHONY: all deps test run bench fuzz build-test build-release clean

all: build-release

deps:
	@scripts/install-deps

build-test: deps
	cmake -S . -B $(TEST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DBRIVANE_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
	cmake --build $(TEST_DIR) -j $(SANITIZED_JOBS)

test: build-test
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_RUN_JOBS)

build-release: deps
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRIVANE_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(OPTIMISED_JOBS)

run: build-release
	$(RELEASE_DIR)/apps/quendrel/quendrel $(ARGS)

bench:
	@scripts/install-deps bench
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRIVANE_TESTS=OFF -DBRIVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(OPTIMISED_JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

fuzz:
	@scripts/install-deps fuzz
	JOBS=$(SANITIZED_JOBS) scripts/fuzz

clean:
	rm -rf build
