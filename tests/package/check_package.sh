#!/usr/bin/env bash
# Builds the package "zandor-app" of a configured and built tree with CPack, unpacks
# it into a scratch root with dpkg-deb and checks what the instrument gets there:
# everything below /opt/kervanta/zandor/, libhmi.so for the right machine, the
# default files, and, once the program exists, that the program finds its library
# in its own folder and runs from there (its translation export, in a scratch folder).
#   check_package.sh <build dir> <source dir> <Debian architecture> <ELF machine> <has program: 0|1> [emulator]
set -euo pipefail

build_dir=$1
source_dir=$2
arch=$3
machine=$4
has_program=$5
emulator=${6:-}
install_dir=opt/kervanta/zandor

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build_dir" && cpack --config CPackConfig.cmake -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$scratch"/out/zandor-app_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one zandor-app package, found ${#debs[@]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "zandor-app_$(dpkg-deb -f "$deb" Version)_${arch}.deb" ] ||
  fail "unexpected file name $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = zandor-app ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
  fail "architecture $(dpkg-deb -f "$deb" Architecture), expected $arch"

# Nothing outside the install folder but its parents and the sudo rule.
sudoers=./etc/sudoers.d/zandor-app
while read -r path; do
  case "$path" in
    ./ | ./opt/ | ./opt/kervanta/ | ./$install_dir/ | ./$install_dir/*) ;;
    ./etc/ | ./etc/sudoers.d/ | "$sudoers") ;;
    *) fail "package installs outside /$install_dir: $path" ;;
  esac
done < <(dpkg-deb -c "$deb" | awk '{print $6}')
# sudo reads a drop-in only when root owns it and nobody else may write it.
dpkg-deb -c "$deb" | awk -v f="$sudoers" '$6 == f {print $1, $2}' | grep -qx -- '-r--r----- root/root' ||
  fail "$sudoers is not -r--r----- root/root: $(dpkg-deb -c "$deb" | awk -v f="$sudoers" '$6 == f')"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
dir=$root/$install_dir

[ -f "$dir/libhmi.so" ] || fail "libhmi.so is not in /$install_dir"
readelf -h "$dir/libhmi.so" | grep -q "Machine: *$machine" || fail "libhmi.so is not built for $machine"

cmp -s "$root/$sudoers" "$source_dir/package/zandor-app.sudoers" || fail "$sudoers differs from the tree's"

if [ -d "$source_dir/defaults" ]; then
  diff -r "$source_dir/defaults" "$dir/defaults" >/dev/null || fail "defaults/ differs from the tree's"
fi

if [ "$has_program" = 1 ]; then
  program=$dir/Zandor
  [ -x "$program" ] || fail "the program is not in /$install_dir"
  readelf -h "$program" | grep -q "Machine: *$machine" || fail "the program is not built for $machine"
  readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)' | grep -qF '[$ORIGIN]' ||
    fail "the program's RUNPATH is not its own folder"
  readelf -d "$program" | grep -qF '[libhmi.so]' || fail "the program does not link libhmi.so"
  # The program's own loader lists where each library is found (under the emulator
  # for another architecture); libhmi.so must come from the unpacked folder.
  loader=$(readelf -l "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)\]/\1/p')
  listing=$($emulator "$loader" --list "$program") || fail "the loader cannot resolve the program: $listing"
  echo "$listing" | grep -qF "libhmi.so => $dir/libhmi.so" ||
    fail "the program does not find libhmi.so in its folder: $listing"

  # The unpacked program really starts from there: its translation export builds the
  # machine (a simulated tracer) on the packaged defaults in a working folder of its
  # own, writes the translation files and ends with status 0.
  run_limit=120
  [ -z "$emulator" ] || run_limit=600
  work=$scratch/work
  mkdir -p "$work/setup"
  cp -r "$dir/defaults" "$work/defaults"
  printf '\xEF\xBB\xBF<?xml version="1.0"?>\n<root>\n<hardware>\n%s\n</hardware>\n</root>\n' \
    '<SimulationMode valid="yes" empty="no">true</SimulationMode>' >"$work/setup/machine.xml"
  status=0
  (cd "$work" && ZANDOR_OLD_SETUP_DIR=$work/SetupFiles/ timeout "$run_limit" $emulator "$program" --xliff </dev/null >"$scratch/xliff.log" 2>&1) || status=$?
  [ "$status" -eq 0 ] || { tail -n 40 "$scratch/xliff.log" >&2; fail "the unpacked program's --xliff ended with status $status"; }
  for language in fr de it es pt zh ko el jp; do
    compgen -G "$work/lang/*.$language.xliff" >/dev/null || fail "--xliff wrote no $language translation file"
  done
  ! compgen -G "$work/lang/*.en.xliff" >/dev/null || fail "--xliff wrote an English translation file"
fi

echo "package $(basename "$deb") is laid out for /$install_dir"
