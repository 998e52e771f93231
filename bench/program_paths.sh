# Where the bench scripts find the programs they run; sourced by them, with `here`
# set to the tree. The release program's place is named here alone.
#   release_build                   the release build folder
#   program_in BUILD                the program's place in a build folder, printed
#   release_program                 the release build's program, never the copy that
#                                   `make package` stages under _CPack_Packages
#   build_of PROGRAM                the build folder of a built program: the nearest
#                                   folder above it that holds a CMakeCache.txt
#   bench_beside PROGRAM NAME       the bench program NAME of that build, printed;
#                                   nothing when the build has none
#   build_release_program TARGET... installs what is missing and builds the release
#                                   program with the given bench programs beside it
#   start_run PROGRAM DIR LOG       starts PROGRAM through tools/run in the background,
#                                   in the working folder DIR, its output into LOG;
#                                   sets run_pid (tools/run's) and, once the program
#                                   runs, pid (the program's); false when it did not
#   stop_run PID                    ends a program started in the background
#                                   (tools/run) and waits for it; nothing when
#                                   PID is empty or already gone
#   status_kb PID KEY               the value of KEY (VmRSS, VmHWM, Threads...) in
#                                   the process's /proc/PID/status, printed
program_in() { echo "$1/app/Zandor"; }
release_build=$here/build/release
release_program=$(program_in "$release_build")

build_of() {
    local dir
    dir=$(cd "$(dirname "$1")" && pwd) || return 1
    until [ -f "$dir/CMakeCache.txt" ]; do
        [ "$dir" != / ] || return 1
        dir=$(dirname "$dir")
    done
    echo "$dir"
}

bench_beside() {
    local build
    build=$(build_of "$1") || return 0
    # -quit rather than a pipe into head: head leaving early would end the caller on
    # SIGPIPE.
    find "$build" -path "$build/_CPack_Packages" -prune -o -name "$2" -type f -perm -u+x -print -quit 2>/dev/null ||
        true
}

build_release_program() {
    bash "$here/tools/install-deps"
    cmake -S "$here" -B "$release_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$release_build" --target Zandor "$@" -j"${JOBS:-$(nproc)}" >/dev/null
    [ -x "$release_program" ] || { echo "no release program built at $release_program" >&2; exit 1; }
}

start_run() {
    bash "$here/tools/run" --program "$1" --dir "$2" >"$3" 2>&1 &
    run_pid=$!
    local _
    for _ in $(seq 1 1500); do
        [ -s "$2/program.pid" ] && break
        kill -0 "$run_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    pid=$(cat "$2/program.pid" 2>/dev/null)
}

stop_run() {
    if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
        # SIGTERM, not SIGINT: a shell started without a terminal starts its
        # background jobs with SIGINT ignored, and then tools/run never hears it.
        kill -TERM "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
