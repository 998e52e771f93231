# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
SAN_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
              UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: deps test build run fuzz clean

deps:
	@bash tools/install-deps

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZANDOR_SANITIZE=ON
	cmake --build build/test -j$(JOBS)
	cd build/test && $(SAN_OPTIONS) ctest --output-on-failure -j$(JOBS)

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j$(JOBS)

run:
	@echo "The program does not run yet: its start-up is not built."

# The libFuzzer programs (clang), one per reader of outside input (fuzz/CMakeLists.txt).
# Run one with, for example:
#   build/fuzz/fuzz/fuzz_dcs_frame build/fuzz/corpus tests/dcs/fuzz_corpus -max_total_time=600 -max_len=16384
# and fold what it found into the committed corpus, which `make test` replays:
#   build/fuzz/fuzz/fuzz_dcs_frame -merge=1 -max_len=16384 tests/dcs/fuzz_corpus build/fuzz/corpus
fuzz:
	@bash tools/install-deps clang-14 libclang-rt-14-dev
	mkdir -p build/fuzz/corpus
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DZANDOR_SANITIZE=ON -DZANDOR_FUZZ=ON -DZANDOR_TESTS=OFF -DZANDOR_BENCH=OFF
	cmake --build build/fuzz --target fuzz_all -j$(JOBS)

clean:
	rm -rf build

# A private RabbitMQ on loopback ports for trying the connector by hand
# (tools/broker: start, stop, status, port).
.PHONY: broker
broker: deps
	@bash tools/broker start
