#!/usr/bin/env bash
# Builds the package "zandor-app" of a configured and built tree with CPack into the
# given package folder (where the install and lintian tests take it), unpacks it into
# a scratch root with dpkg-deb and checks what the instrument gets there: everything
# below /opt/kervanta/zandor/ but the sudo rule and the package's documents, all of
# it root's; libhmi.so for the right machine, stripped; the default files; the
# package's control: its maintainer scripts, the sudo rule as a conffile, the
# programs the system runs in Depends, a description, the copyright and the
# changelog; and, once the program exists, that the program and the install step are
# there and stripped, that the program finds its library in its own folder and runs
# from there (its translation export, in a scratch folder).
#   check_package.sh <build dir> <source dir> <Debian architecture> <ELF machine> <has program: 0|1> <package dir> [emulator]
set -euo pipefail

build_dir=$1
source_dir=$2
arch=$3
machine=$4
has_program=$5
package_dir=$6
emulator=${7:-}
install_dir=opt/kervanta/zandor

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$package_dir"
rm -f "$package_dir"/zandor-app_*.deb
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

# Nothing outside the install folder but the sudo rule and the package's documents;
# not even the install folder's parents: /opt is the system's, and dpkg would remove
# a folder of the package's with it.
sudoers=./etc/sudoers.d/zandor-app
docs=./usr/share/doc/zandor-app
overrides=./usr/share/lintian/overrides/zandor-app
while read -r path; do
  case "$path" in
    ./ | ./$install_dir/ | ./$install_dir/*) ;;
    ./opt/ | ./opt/kervanta/) fail "the package holds the folder $path, which a remove would take" ;;
    ./etc/ | ./etc/sudoers.d/ | "$sudoers") ;;
    ./usr/ | ./usr/share/ | ./usr/share/doc/ | "$docs/" | "$docs/copyright" | "$docs/changelog.gz") ;;
    ./usr/share/lintian/ | ./usr/share/lintian/overrides/ | "$overrides") ;;
    *) fail "package installs outside /$install_dir: $path" ;;
  esac
done < <(dpkg-deb -c "$deb" | awk '{print $6}')
# sudo reads a drop-in only when root owns it and nobody else may write it.
dpkg-deb -c "$deb" | awk -v f="$sudoers" '$6 == f {print $1, $2}' | grep -qx -- '-r--r----- root/root' ||
  fail "$sudoers is not -r--r----- root/root: $(dpkg-deb -c "$deb" | awk -v f="$sudoers" '$6 == f')"
# Everything is root's, and nothing may be changed by anyone else: the program's user
# gets its folders from the maintainer scripts, never from the package's files.
others=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"')
[ -z "$others" ] || fail "not root's alone: $others"

# The control: the maintainer scripts of the tree, the sudo rule a conffile, a
# description beside the summary, and in Depends each program the system runs by
# name that a minimal Debian may lack, besides the shared libraries.
control=$scratch/control
dpkg-deb -e "$deb" "$control"
for script in preinst postinst postrm; do
  [ -x "$control/$script" ] || fail "the package has no $script"
  cmp -s "$control/$script" "$source_dir/package/$script" || fail "its $script differs from the tree's"
done
[ "$(cat "$control/conffiles")" = "${sudoers#.}" ] || fail "the conffiles are not the sudo rule alone: $(cat "$control/conffiles" 2>&1)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "the package has no description: $(dpkg-deb -f "$deb" Description)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in sudo gpgv apt adduser systemd systemd-sysv udev procps xdg-utils libc6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
dir=$root/$install_dir

[ -f "$dir/libhmi.so" ] || fail "libhmi.so is not in /$install_dir"
readelf -h "$dir/libhmi.so" | grep -q "Machine: *$machine" || fail "libhmi.so is not built for $machine"
# The debug symbols stay in the build tree.
stripped() { ! readelf -S "$1" | grep -qE '\.(symtab|debug_info) '; }
stripped "$dir/libhmi.so" || fail "libhmi.so is not stripped"

# Debian's copyright file and changelog, the latest entry this package's version.
[ -s "$root/${docs#./}/copyright" ] || fail "the package has no copyright file"
version=$(dpkg-deb -f "$deb" Version)
latest=$(gzip -dc "$root/${docs#./}/changelog.gz" | sed -n 1p)
[[ "$latest" == "zandor-app ($version) "* ]] || fail "the changelog's latest entry is not $version: $latest"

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
  stripped "$program" || fail "the program is not stripped"
  # The install step of update bundles, which runs as root: beside the program, root's
  # (as every file is), stripped, and loading no library from a folder of its own.
  step=$dir/zandor-install-bundle
  [ -x "$step" ] || fail "the install step is not in /$install_dir"
  stripped "$step" || fail "the install step is not stripped"
  ! readelf -d "$step" | grep -E '\((RUNPATH|RPATH)\)' || fail "the install step loads libraries from a folder of its own"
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

cp "$deb" "$package_dir/"
echo "package $(basename "$deb") is laid out for /$install_dir"
