# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
# Ninja for every build folder made from here on (tools/install-deps installs it): it
# compiles a folder's sources as soon as what they include exists, not only once
# every library below it is linked, as the Makefile generator does. A folder made
# before keeps the generator it was made with.
export CMAKE_GENERATOR ?= Ninja
SAN_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
              UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Any race report ends the test program with a failure; tools/tsan.supp lists the
# reports that lie inside third-party libraries, each with its reason.
TSAN_RUN_OPTIONS = TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan.supp"

.PHONY: deps test test-whole tsan build package cross cross-test run fuzz clean

deps:
	@bash tools/install-deps

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZANDOR_SANITIZE=ON
	cmake --build build/test -j$(JOBS)
	cd build/test && $(SAN_OPTIONS) ctest --output-on-failure -j$(JOBS)

# Every test program of the same build once more, whole: all its tests in one
# process, in a random order, twice (tools/test-whole), so that no test leans on
# what another left behind. The broker programs get a pool of private brokers of their
# own, a broker to each while it runs.
# ZANDOR_TEST_SEED=N repeats the orders of a run (each failing program prints its seed);
# unset, every run takes new ones.
test-whole: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZANDOR_SANITIZE=ON
	cmake --build build/test -j$(JOBS)
	$(SAN_OPTIONS) python3 tools/test-whole build/test --jobs $(JOBS) $(if $(ZANDOR_TEST_SEED),--seed $(ZANDOR_TEST_SEED))

# Every test again, built with ThreadSanitizer (which cannot share a build with ASan).
tsan: deps
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZANDOR_TSAN=ON -DZANDOR_BENCH=OFF
	cmake --build build/tsan -j$(JOBS)
	cd build/tsan && $(TSAN_RUN_OPTIONS) ctest --output-on-failure -j$(JOBS)

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j$(JOBS)

# The package zandor-app of this machine's release build (build/release/*.deb): only
# what the package holds is built for it.
package: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release --target zandor_package_files -j$(JOBS)
	cd build/release && cpack --config CPackConfig.cmake

# The instrument's build: everything for arm64 in build/arm64 and its package
# (build/arm64/zandor-app_<version>_arm64.deb), with Debian's cross compiler.
cross: deps
	@bash tools/install-deps --cross arm64
	cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build build/arm64 -j$(JOBS)
	cmake --build build/arm64 --target package

# Every test of the arm64 build, run under qemu-aarch64-static (no sanitizers), each
# once: their time-outs are scaled for the emulator (ZANDOR_TEST_TIME_SCALE, built
# into the test programs), and a test of the links' own time-outs moves the tick
# clock by hand.
cross-test: cross
	cd build/arm64 && ctest --output-on-failure -j$(JOBS)

# The whole system in the foreground (tools/run): the private broker unless one
# listens, the working folder build/run in the install folder's layout, and the
# program in simulation mode there; Ctrl-C stops what it started.
run:
	@bash tools/run

# The libFuzzer programs (clang), one per reader of outside input (fuzz/CMakeLists.txt).
# Run one with, for example (absolute folders: a target works in a scratch folder):
#   ASAN_OPTIONS=malloc_context_size=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0 \
#     build/fuzz/fuzz/fuzz_dcs_frame $PWD/build/fuzz/corpus \
#     $PWD/tests/dcs/fuzz_corpus_frame -max_total_time=600 -max_len=1024 -detect_leaks=0
# What makes a run fast:
# -detect_leaks=0 keeps libFuzzer from running inputs again to look for leaks, which
#   costs a sixth of a run; the replay of the corpus under `make test` checks for leaks.
# ASAN_OPTIONS=malloc_context_size=0 keeps AddressSanitizer from recording the stack of
#   every allocation, a tenth of a dcs_packet run. A finding's report then lacks the
#   stacks of the allocation and the free: run the input it saved again without it.
# quarantine_size_mb=0:thread_local_quarantine_size_kb=0 lets AddressSanitizer hand
#   freed memory out again at once instead of holding it back, a fifth of a dcs_packet
#   run, whose tray read frees and allocates by the thousand. A use after free then
#   mostly reads live memory and goes unreported during the run; the replay of the
#   committed corpus under `make test`, with the quarantine, finds it in the inputs
#   that a run kept and that were folded in (below).
# -max_len: what each input costs grows with its length, and libFuzzer lets inputs
#   grow far beyond the seeds: dcs_frame and dcs_packet 1024, setup_file, xliff and
#   restore 4096, ux_body 1024, tracer_records 320 (its two records are 263 bytes).
# -entropic_feature_frequency_threshold=16 for dcs_packet: the tray read reaches some
#   30,000 features, and libFuzzer's rare-feature bookkeeping over them took half of a
#   run at the default of 255.
# The fuzz build is made with -O2 and leaves out UBSan's checks on every member access
#   (vptr, which took a third of a run; null and object-size, whose faults
#   AddressSanitizer reports; alignment, which does no harm on x86); the replay under
#   `make test` makes them on every committed input.
# bench/fuzz_rate.sh gives each target's inputs per second from its committed corpus.
# Fold what a run found into the committed corpus, which `make test` replays (merge
# keeps only the inputs that add coverage):
#   build/fuzz/fuzz/fuzz_dcs_frame -merge=1 -max_len=1024 -detect_leaks=0 $PWD/tests/dcs/fuzz_corpus_frame $PWD/build/fuzz/corpus
# The corpora: dcs_packet tests/dcs/fuzz_corpus, dcs_frame tests/dcs/fuzz_corpus_frame,
# setup_file tests/params, xliff tests/utils, ux_body tests/libhmi, tracer_records
# tests/tracer, restore tests/machine (each in its fuzz_corpus folder).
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
