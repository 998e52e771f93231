# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
SAN_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
              UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: deps test build run clean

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

clean:
	rm -rf build
