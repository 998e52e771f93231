# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
SAN_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
              UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Any race report ends the test program with a failure; tools/tsan.supp lists the
# reports that lie inside third-party libraries, each with its reason.
TSAN_RUN_OPTIONS = TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan.supp"

.PHONY: deps test tsan build run fuzz clean

deps:
	@bash tools/install-deps

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZANDOR_SANITIZE=ON
	cmake --build build/test -j$(JOBS)
	cd build/test && $(SAN_OPTIONS) ctest --output-on-failure -j$(JOBS)

# Every test again, built with ThreadSanitizer (which cannot share a build with ASan).
tsan: deps
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZANDOR_TSAN=ON -DZANDOR_BENCH=OFF
	cmake --build build/tsan -j$(JOBS)
	cd build/tsan && $(TSAN_RUN_OPTIONS) ctest --output-on-failure -j$(JOBS)

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j$(JOBS)

run:
	@echo "The program does not run yet: its start-up is not built."

# The libFuzzer programs (clang). Run one with, for example:
#   build/fuzz/fuzz/fuzz_dcs_packet build/fuzz/corpus tests/dcs/fuzz_corpus -max_total_time=600 -max_len=16384
fuzz:
	@bash tools/install-deps clang-14 libclang-rt-14-dev
	mkdir -p build/fuzz/corpus
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DZANDOR_SANITIZE=ON -DZANDOR_FUZZ=ON -DZANDOR_TESTS=OFF -DZANDOR_BENCH=OFF
	cmake --build build/fuzz --target fuzz_dcs_packet -j$(JOBS)

clean:
	rm -rf build
