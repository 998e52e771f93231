#!/usr/bin/env bash
# Installs the package zandor-app of this build with dpkg into scratch roots (each its
# own /etc, /var, /opt, /home and /tmp; the machine's /usr read-only) in a mount
# namespace of the test's own, so that the maintainer scripts run there as on the
# instrument, and checks what the instrument gets.
#  - A first install: the system user "kervanta" and its group, its home
#    /home/kervanta (the user's, 0700), its working folder /var/lib/zandor (the
#    user's, 0700) with the folders the program writes and a link of root's to the
#    install's defaults/, the install folder and everything in it root's alone, the
#    sudo rule as a conffile. The installed program starts as that user in its working
#    folder and passes its start-up; its crash-loop guard sets the setup aside there.
#    An install over itself keeps everything and a local change of the sudo rule.
#    Links the user plants wherever it can write, and a later version that adds
#    folders and files: nothing outside the package's own folders changes. A remove
#    keeps the working folder, a purge takes it and leaves /opt, /var/lib and /home.
#  - An upgrade from the first release, whose install folder was the user's working
#    folder (group-writable and sticky): the user's state moves to the working folder
#    before anything is unpacked, a link the user planted in the install folder at the
#    name of a folder the new version adds takes nothing of root's anywhere, the user
#    of that release (home /nonexistent) gets its home, and the program starts on the
#    state it had.
# The machine itself gains no user and nothing under its /etc or /opt. It needs root
# (dpkg runs the scripts chrooted, and the namespace is root's): without, it reports
# skipped (status 77), never passed.
#   check_install.sh <folder of the built package> <has program: 0|1>
set -euo pipefail

package_dir=$1
has_program=$2
install_dir=opt/kervanta/zandor
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

shopt -s nullglob
debs=("$package_dir"/zandor-app_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one zandor-app package in $package_dir, found ${#debs[@]}"
deb=${debs[0]}

[ "$(id -u)" -eq 0 ] || skip "installing into a scratch root needs root: dpkg runs the maintainer scripts chrooted"
for tool in unshare chroot setpriv dpkg; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
command -v adduser >/dev/null || skip "adduser, which the package's scripts use, is not installed"
unshare --mount true 2>/dev/null || skip "no mount namespace of the test's own can be made here"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# What the machine must still hold afterwards, unchanged.
host_state() { cat /etc/passwd /etc/group; ls -A /opt /etc/sudoers.d /etc/cron.d 2>/dev/null || true; }
host_before=$(host_state)

previous=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/previous-release

status=0
unshare --mount --propagation private bash -s "$scratch" "$deb" "$install_dir" "$has_program" "$previous" <<'NAMESPACE' || status=$?
set -euo pipefail
scratch=$1
deb=$2
install_dir=$3
has_program=$4
previous=$5
work_dir=var/lib/zandor
home_dir=home/kervanta
fail() { echo "FAIL: $*" >&2; exit 1; }

# A scratch root: the machine's programs, what the package adds to /usr (its
# documents) on a layer of the root's own, everything else its own, with the
# folders a system has (/opt, /home, /var/lib) and a cron folder, the kind of folder
# a link of the user's would aim at.
make_root() {
  root=$scratch/$1
  mkdir -p "$root"/{etc,opt,tmp,proc,dev,run,usr,home,var/lib/dpkg/{info,updates,triggers},var/log} "$scratch/$1"-usr-{upper,work}
  mkdir -p "$root/etc/cron.d" "$root/etc/sudoers.d" "$root/root"
  chmod 0700 "$root/root"
  chmod 1777 "$root/tmp"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The install folder on a file system of its own, where the second argument asks
  # for it: what moves from there to the working folder cannot be renamed.
  [ "${2:-}" != separate-opt ] || mount -t tmpfs -o mode=0755 zandor-opt "$root/opt"
  if ! mount -t overlay zandor-usr -o "lowerdir=/usr,upperdir=$scratch/$1-usr-upper,workdir=$scratch/$1-usr-work" "$root/usr"; then
    echo "SKIP: no overlay file system can be made for the scratch root's /usr here"
    exit 77
  fi
  for top in bin sbin lib lib32 lib64 libx32; do
    if [ -L "/$top" ]; then
      ln -s "$(readlink "/$top")" "$root/$top"
    elif [ -d "/$top" ]; then
      mkdir "$root/$top"
      mount --bind "/$top" "$root/$top"
      mount -o remount,bind,ro "$root/$top"
    fi
  done
  mount -t tmpfs -o mode=0755 zandor-dev "$root/dev"
  for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
  done
  mount -t proc proc "$root/proc"
  # A minimal system's accounts: root and nobody, no "kervanta".
  cat >"$root/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/bash
nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin
EOF
  cat >"$root/etc/group" <<'EOF'
root:x:0:
nogroup:x:65534:
EOF
  printf 'root:*:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n' >"$root/etc/shadow"
  printf 'root:*::\nnogroup:*::\n' >"$root/etc/gshadow"
  chmod 0640 "$root/etc/shadow" "$root/etc/gshadow"
  printf 'passwd: files\ngroup: files\nshadow: files\n' >"$root/etc/nsswitch.conf"
  echo '# a cron job of root' >"$root/etc/cron.d/root-job"
  # What the system the machine's /usr belongs to keeps in /etc: the loader's setup
  # and the alternatives its libraries are reached through, and what adduser and its
  # tools read (PAM's setup among them).
  for file in ld.so.cache ld.so.conf ld.so.conf.d alternatives login.defs adduser.conf shells pam.conf pam.d security; do
    [ ! -e "/etc/$file" ] || cp -a "/etc/$file" "$root/etc/$file"
  done
  dir=$root/$install_dir
  work=$root/$work_dir
}

# dpkg of the scratch root, run inside it: a link it follows (one a fault lets the
# user plant) leads into the scratch root, never into the machine's own /etc. The
# dependencies are the machine's own programs.
dpkg_root() { chroot "$root" dpkg --log=/dev/null --force-depends --force-architecture "$@"; }
dpkg_install() {
  cp "$1" "$root/root/package.deb"
  dpkg_root -i /root/package.deb >"$scratch/$2.log" 2>&1 || { cat "$scratch/$2.log" >&2; fail "dpkg could not install $(basename "$1") ($2)"; }
  rm "$root/root/package.deb"
}
as_user() { chroot "$root" setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
# By number: the names are the scratch root's, not the machine's.
owner_mode() { stat -c '%u:%g %a' "$1"; }
user_entry() {
  entry=$(chroot "$root" getent passwd kervanta) || fail "no user kervanta: $1"
  IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
}

# The package rebuilt as another version: its maintainer scripts replaced by those
# of a folder (an earlier release's), or folders and files added below the install
# folder (a later release's).
version=$(dpkg-deb -f "$deb" Version)
repack() {
  local out=$1 new_version=$2 scripts=$3 tree=$scratch/tree-$2
  shift 3
  dpkg-deb -R "$deb" "$tree"
  sed -i "s/^Version: .*/Version: $new_version/" "$tree/DEBIAN/control"
  if [ -n "$scripts" ]; then
    rm -f "$tree"/DEBIAN/{preinst,postinst,prerm,postrm}
    cp "$scripts"/* "$tree/DEBIAN/"
  fi
  local added
  for added in "$@"; do
    mkdir -p "$(dirname "$tree/$added")"
    echo "added by $new_version" >"$tree/$added"
  done
  dpkg-deb --root-owner-group -b "$tree" "$out" >/dev/null
  rm -rf "$tree"
}
later_deb=$scratch/zandor-app-later.deb
repack "$later_deb" "$version+later1" "" "$install_dir/plugins/zandor-plugin.conf" \
  "$install_dir/share/locale/fr/zandor.mo" "$install_dir/NEWS"
first_deb=$scratch/zandor-app-first.deb
repack "$first_deb" 0.1.0 "$previous"

# The folders the program writes: the user's, with the program's modes.
folders="setup:700 logs:750 backups:750 jobs:750 savedJobs:750 temp:750 frames:750 Frames:750 lang:750"
check_folders() {
  for folder in $folders; do
    [ -d "$work/${folder%:*}" ] && [ ! -L "$work/${folder%:*}" ] || fail "$1: /$work_dir/${folder%:*} is no folder"
    [ "$(owner_mode "$work/${folder%:*}")" = "$uid:$gid ${folder#*:}" ] ||
      fail "$1: /$work_dir/${folder%:*} is $(owner_mode "$work/${folder%:*}"), expected kervanta's ($uid:$gid) ${folder#*:}"
  done
}
# The user's home and working folder: its own, private. The install folder and
# everything in it: root's alone; the user can make no name there.
check_layout() {
  user_entry "$1"
  [ "$home" = "/$home_dir" ] || fail "$1: kervanta's home is $home, expected /$home_dir"
  [ "$(owner_mode "$root/$home_dir")" = "$uid:$gid 700" ] || fail "$1: /$home_dir is $(owner_mode "$root/$home_dir")"
  [ -d "$work" ] && [ ! -L "$work" ] && [ "$(owner_mode "$work")" = "$uid:$gid 700" ] ||
    fail "$1: /$work_dir is $(owner_mode "$work"), expected kervanta's 700"
  check_folders "$1"
  [ -L "$work/defaults" ] && [ "$(readlink "$work/defaults")" = "/$install_dir/defaults" ] &&
    [ "$(stat -c %u "$work/defaults")" = 0 ] || fail "$1: /$work_dir/defaults is no link of root's to /$install_dir/defaults"
  # The bird-view page's pictures, which the instrument's setup puts beside the program.
  [ -L "$work/calImages" ] && [ "$(readlink "$work/calImages")" = "/$install_dir/calImages" ] ||
    fail "$1: /$work_dir/calImages is no link to /$install_dir/calImages"
  [ "$(owner_mode "$dir")" = "0:0 755" ] || fail "$1: /$install_dir is $(owner_mode "$dir"), expected root's alone"
  local others
  others=$(find "$dir" \( ! -uid 0 -o ! -gid 0 -o -perm /022 \) -printf '%p %U:%G %m\n')
  [ -z "$others" ] || fail "$1: not root's alone: $others"
  ! as_user touch "/$install_dir/zandor-update-keyring.gpg" 2>/dev/null || fail "$1: kervanta can make a name in /$install_dir"
  [ "$(owner_mode "$root/opt")" = "0:0 755" ] || fail "$1: /opt is $(owner_mode "$root/opt")"
}

# The installed program, started as its user in its working folder: it passes its
# start-up there (the translation export builds the machine on the settings and ends).
run_program() {
  run_status=0
  chroot "$root" setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
    env -i PATH=/usr/bin:/bin HOME="/$home_dir" ZANDOR_START_DELAY_MS=0 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    sh -c "cd /$work_dir && exec timeout 300 /$install_dir/Zandor --xliff" </dev/null >"$scratch/$1" 2>&1 || run_status=$?
  [ "$run_status" -eq 0 ] || { tail -n 40 "$scratch/$1" >&2; fail "the installed program ended with status $run_status as kervanta"; }
  ! grep -q "cannot write in" "$scratch/$1" || { tail -n 40 "$scratch/$1" >&2; fail "the program found its folders closed to it"; }
  grep -q "Startup Count" "$scratch/$1" || { tail -n 40 "$scratch/$1" >&2; fail "the program did not count its start"; }
  grep -q "^CWD = /$work_dir$" "$scratch/$1" || { head -n 5 "$scratch/$1" >&2; fail "the program did not start in /$work_dir"; }
  for made in logs/StartupLog.log lang/NUtils.fr.xliff; do
    [ -f "$work/$made" ] || { tail -n 40 "$scratch/$1" >&2; fail "the program as kervanta made no /$work_dir/$made"; }
  done
  # Its start-up check leaves nothing behind.
  [ -z "$(find "$work" -name '.zandor-write-check')" ] || fail "the start-up check left its file"
}

# Everything of the scratch root outside the package's own folders (the install
# folder, its documents, dpkg's records) and the working folder's link of root's,
# with kind, owner, mode, a link's target and a file's content.
outside() {
  (cd "$root" && find . \( -path ./proc -o -path ./dev -o -path ./usr -o -path ./var/lib/dpkg \
    -o -path "./$install_dir" -o -path "./$work_dir/defaults" \) -prune -o \
    -printf '%p %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) | sort
  (cd "$scratch/$(basename "$root")-usr-upper" && find . ! -path './share/doc/zandor-app*' ! -path './share/lintian*' -printf '%p %y\n') | sort
}
simulated_settings() {
  printf '\xEF\xBB\xBF<?xml version="1.0"?>\n<root>\n<hardware>\n%s\n</hardware>\n</root>\n' \
    '<SimulationMode valid="yes" empty="no">true</SimulationMode>' >"$scratch/machine.xml"
  as_user sh -c "cat >$1/setup/machine.xml" <"$scratch/machine.xml" || fail "kervanta cannot write its settings"
}

## A first install.
make_root fresh
opt_before=$(owner_mode "$root/opt")
dpkg_install "$deb" install
user_entry "after the install"
[ "$uid" -ge 100 ] && [ "$uid" -lt 1000 ] || fail "kervanta is not a system user: uid $uid"
[ "$(chroot "$root" getent group kervanta | cut -d: -f3)" = "$gid" ] || fail "kervanta's group is not its own: $entry"
[ "$shell" = /usr/sbin/nologin ] || [ "$shell" = /bin/false ] || fail "kervanta may log in: $entry"
check_layout "after the install"
# Nothing of the program's state is left for the install folder.
for folder in $folders setup_Error:; do
  [ ! -e "$dir/${folder%:*}" ] || fail "/$install_dir/${folder%:*} exists"
done
# The sudo rule, a conffile of the package, as sudo reads a drop-in.
[ "$(owner_mode "$root/etc/sudoers.d/zandor-app")" = "0:0 440" ] || fail "the sudo rule is $(owner_mode "$root/etc/sudoers.d/zandor-app")"
conffiles=$(sed -n '/^Package: zandor-app$/,/^$/p' "$root/var/lib/dpkg/status" | sed -n '/^Conffiles:/,/^[^ ]/p')
grep -q '^ /etc/sudoers.d/zandor-app [0-9a-f]\{32\}$' <<<"$conffiles" || fail "the sudo rule is no conffile: $conffiles"

# What the operator wrote: the settings of a simulated tracer, a job, a backup; and
# a local change of the sudo rule by the instrument's administrator.
simulated_settings "/$work_dir"
as_user sh -c "echo job >/$work_dir/savedJobs/7.job && echo job >/$work_dir/jobs/8.job && echo zip >/$work_dir/backups/backup-1.zip" ||
  fail "kervanta cannot write its jobs and backups"
echo '# a local change' >>"$root/etc/sudoers.d/zandor-app"

if [ "$has_program" = 1 ]; then
  # The tracer core's older records, where the instrument's system kept them in the
  # user's home: the program finds them and takes them into its setup.
  as_user sh -c "mkdir /$home_dir/SetupFiles && echo setup >/$home_dir/SetupFiles/Setup.dat && echo constants >/$home_dir/SetupFiles/Constants.dat"
  run_program run.log
  [ "$(cat "$work/setup/Setup.dat")" = setup ] && [ "$(cat "$work/setup/Constants.dat")" = constants ] &&
    [ ! -e "$root/$home_dir/SetupFiles/Setup.dat" ] || fail "the program did not take the older records from /$home_dir/SetupFiles"
  # Started in the install folder, as the first release's system started it, it works
  # in its working folder and says so, and nothing of it is left in the install folder.
  install_status=0
  as_user env -i PATH=/usr/bin:/bin ZANDOR_START_DELAY_MS=0 ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    sh -c "cd /$install_dir && exec timeout 300 ./Zandor --xliff" </dev/null >"$scratch/installed.log" 2>&1 || install_status=$?
  [ "$install_status" -eq 0 ] && grep -q "the program works in /$work_dir/$" "$scratch/installed.log" ||
    { tail -n 20 "$scratch/installed.log" >&2; fail "started in /$install_dir the program ended with $install_status"; }
  for folder in $folders setup_Error: program.lock:; do
    [ ! -e "$dir/${folder%:*}" ] || fail "started in /$install_dir the program made /$install_dir/${folder%:*}"
  done
  foreign=$(find "$work"/{setup,logs,lang} ! -uid "$uid" -printf '%p %U\n')
  [ -z "$foreign" ] || fail "the program's files are not kervanta's: $foreign"
  check_folders "after the program ran"
  # A start after more than three failed ones: the crash-loop guard renames setup/ to
  # setup_Error in the working folder and starts a new setup/ with its machine.xml.
  as_user sh -c "printf 3 >/$work_dir/logs/StartupLog.log"
  run_program recovery.log
  grep -q "Crash loop: the setup was moved to setup_Error; its machine.xml was brought back" "$scratch/recovery.log" ||
    { tail -n 40 "$scratch/recovery.log" >&2; fail "the crash-loop guard did not set the setup aside as kervanta"; }
  [ "$(owner_mode "$work/setup_Error")" = "$uid:$gid 700" ] || fail "setup_Error is $(owner_mode "$work/setup_Error")"
  for kept in setup_Error setup; do
    grep -q '<SimulationMode[^>]*>true<' "$work/$kept/machine.xml" || fail "$kept/ does not hold the settings of the start before"
  done
  check_layout "after the crash-loop recovery"
fi
# Everything in the working folder, with its kind, owner, mode and a file's content.
snapshot() {
  (cd "$work" && find . -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) | sort
}
snapshot >"$scratch/written"
grep -q '^savedJobs/7.job ' "$scratch/written" && grep -q '^setup/machine.xml ' "$scratch/written" ||
  fail "the user's files are not where they were written: $(cat "$scratch/written")"

# An install over itself keeps what the user wrote and the local change.
dpkg_install "$deb" reinstall
[ "$(chroot "$root" getent passwd kervanta)" = "$entry" ] || fail "the reinstall changed the user: $(chroot "$root" getent passwd kervanta)"
[ "$(grep -c '^kervanta:' "$root/etc/passwd")" -eq 1 ] || fail "the reinstall made the user again"
check_layout "after the reinstall"
snapshot >"$scratch/kept"
diff "$scratch/written" "$scratch/kept" >&2 || fail "the reinstall lost or changed what the user wrote"
grep -qx '# a local change' "$root/etc/sudoers.d/zandor-app" || fail "the reinstall lost the local change of the sudo rule"

# Links the user plants wherever it can write, at the names of the folders and files
# a later version adds and of the link to defaults/, aimed at root's folders and
# files; then the later version: nothing outside the package's own folders changes.
as_user sh -c "cd /$work_dir && rm defaults && ln -s /etc/cron.d defaults && ln -s /etc/cron.d plugins &&
  ln -s /etc share && ln -s /etc/shadow NEWS && mv temp temp.away && ln -s /etc temp &&
  ln -s /etc/cron.d /$home_dir/plugins && ln -s /etc /tmp/zandor && ln -s /etc/cron.d /tmp/plugins" ||
  fail "kervanta could not plant its links"
outside >"$scratch/outside-before"
dpkg_install "$later_deb" later
outside >"$scratch/outside-after"
diff "$scratch/outside-before" "$scratch/outside-after" >&2 || fail "installing the later version changed something outside its own folders"
[ "$(ls -A "$root/etc/cron.d")" = root-job ] || fail "/etc/cron.d holds more than root's job: $(ls -A "$root/etc/cron.d")"
for added in plugins share share/locale share/locale/fr; do
  [ -d "$dir/$added" ] && [ ! -L "$dir/$added" ] || fail "the later version's /$install_dir/$added is no folder"
done
[ -f "$dir/plugins/zandor-plugin.conf" ] && [ -f "$dir/NEWS" ] || fail "the later version's files are not in /$install_dir"
[ "$(readlink "$work/temp")" = /etc ] && [ -d "$work/temp.away" ] || fail "the install changed what the user had in its working folder"
as_user sh -c "cd /$work_dir && rm plugins share NEWS temp /$home_dir/plugins && mv temp.away temp"
check_layout "after the later version"
# A folder of the user's in place of the link to defaults/: the next install moves it
# aside, as it was, and puts the link back.
as_user sh -c "cd /$work_dir && rm defaults && mkdir defaults && echo mine >defaults/materials.xml"
dpkg_install "$later_deb" "later again"
check_layout "after an install over a folder of the user's at defaults"
aside=$(find "$work" -maxdepth 1 -name 'defaults.moved-aside.*')
[ -n "$aside" ] && [ "$(cat "$aside/materials.xml")" = mine ] && [ "$(stat -c %u "$aside")" = "$uid" ] ||
  fail "the user's folder at defaults was not moved aside as it was: $(ls -la "$work")"
rm -rf "$aside"
if [ "$has_program" = 1 ]; then
  run_program later.log
fi

# A technician's downgrade to the first release by hand, whose scripts make the
# program's folders in the install folder again, and the program of that release
# writing there; then the way back up to this build: every name is in both places.
# The working folder's copies stay as they were, the install folder's are moved
# aside into one dated folder of the working folder, the script says so, and nothing
# is lost.
snapshot >"$scratch/before-downgrade"
dpkg_install "$first_deb" downgrade
as_user sh -c "cd /$install_dir && echo job >savedJobs/9.job && echo log >logs/old.log" ||
  fail "kervanta could not write in the first release's folder after the downgrade"
(cd "$dir" && find . -path ./defaults -prune -o ! -uid 0 -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) |
  grep -v '^ ' | sort >"$scratch/downgraded"
grep -q '^savedJobs/9.job ' "$scratch/downgraded" || fail "the first release's state is not in /$install_dir: $(cat "$scratch/downgraded")"
dpkg_install "$deb" back
check_layout "after the upgrade back from the first release"
aside_name=$(cd "$work" && find . -mindepth 1 -maxdepth 1 -name 'install-folder.moved-aside.*' -printf '%P\n')
[ "$(wc -l <<<"$aside_name")" -eq 1 ] && [ -n "$aside_name" ] && [ "$(owner_mode "$work/$aside_name")" = "$uid:$gid 700" ] ||
  fail "the install folder's copies are not in one dated folder of kervanta's: $(ls -la "$work")"
grep -q "both held .*savedJobs.*: the working folder's stay, the install folder's were moved to /$work_dir/$aside_name" "$scratch/back.log" ||
  fail "the upgrade back did not say where the install folder's copies went: $(cat "$scratch/back.log")"
snapshot | grep -v "^$aside_name[ /]" >"$scratch/after-downgrade"
diff "$scratch/before-downgrade" "$scratch/after-downgrade" >&2 || fail "the upgrade back changed the working folder's copies"
(cd "$work/$aside_name" && find . -mindepth 1 -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) |
  sort >"$scratch/aside"
missing=$(comm -23 "$scratch/downgraded" "$scratch/aside")
[ -z "$missing" ] || fail "the upgrade back lost the install folder's copies: $missing"
rm -rf "${work:?}/$aside_name"

# Back to this build, then a remove keeps the working folder; only a purge takes it,
# and the sudo rule; /opt, /var/lib, /home and the user's home stay.
dpkg_install "$deb" "back again"
dpkg_root -r zandor-app >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log" >&2; fail "dpkg could not remove the package"; }
[ ! -e "$dir/Zandor" ] || fail "the remove left the program"
[ -f "$work/savedJobs/7.job" ] && [ -f "$work/setup/machine.xml" ] || fail "the remove took the working folder's files"
[ -f "$root/etc/sudoers.d/zandor-app" ] || fail "the remove took the sudo rule, a conffile"
# The sudo rule still names the install step's path: the user cannot put a program
# of its own there.
! as_user touch "/$install_dir/zandor-install-bundle" 2>/dev/null || fail "after the remove kervanta can make the install step"
dpkg_root -P zandor-app >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log" >&2; fail "dpkg could not purge the package"; }
[ ! -e "$root/etc/sudoers.d/zandor-app" ] || fail "the purge left the sudo rule"
[ ! -e "$dir" ] || fail "the purge left /$install_dir: $(find "$dir" | head)"
[ ! -e "$work" ] || fail "the purge left /$work_dir"
[ -d "$root/opt" ] && [ "$(owner_mode "$root/opt")" = "$opt_before" ] || fail "the purge took /opt or changed it"
[ -d "$root/var/lib" ] && [ -d "$root/home" ] && [ -d "$root/$home_dir" ] || fail "the purge took /var/lib, /home or the user's home"

## An upgrade from the first release: its install folder was the user's working
## folder, open to the user.
make_root upgrade separate-opt
dpkg_install "$first_deb" first
user_entry "after the first release's install"
[ "$home" = /nonexistent ] || fail "the first release's user has the home $home"
[ "$(owner_mode "$dir")" = "0:$gid 1775" ] || fail "the first release's install folder is $(owner_mode "$dir")"
# The state the program keeps there, names of the user's own (one with a blank, one
# with a star), and links at the names of the folders and files the next version adds.
simulated_settings "/$install_dir"
as_user sh -c "cd /$install_dir && echo job >savedJobs/7.job && echo zip >backups/backup-1.zip &&
  mkdir -m 700 setup_Error && echo old >setup_Error/machine.xml && echo log >logs/sys.log &&
  ln -s /etc/shadow logs/planted && echo notes >'my notes' && echo star >'*' &&
  ln -s /etc/cron.d plugins && ln -s /etc share && ln -s /etc/shadow NEWS" || fail "kervanta could not write in the first release's folder"
(cd "$dir" && find . -path ./defaults -prune -o ! -uid 0 -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) |
  grep -v '^ ' | sort >"$scratch/state-before"
etc_before=$(cd "$root/etc" && find . ! -name 'passwd*' ! -name 'group*' ! -name 'shadow*' ! -name 'gshadow*' \
  -printf '%p %y %U:%G %m %l\n' | sort; sha256sum "$root/etc/shadow" "$root/etc/cron.d"/*)
# Names the working folder already holds (of an install since, a folder and a file):
# the upgrade goes on; the working folder's copies stay, the install folder's are
# moved aside into a dated folder of the working folder, across the file systems.
mkdir -m 0700 "$work"
chown "$uid:$gid" "$work"
as_user sh -c "mkdir -m 750 /$work_dir/savedJobs && echo kept >/$work_dir/savedJobs/9.job && echo kept >'/$work_dir/my notes'" ||
  fail "kervanta could not write in its working folder"
(cd "$work" && find . -mindepth 1 -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) |
  sort >"$scratch/working-before"
dpkg_install "$later_deb" upgrade
grep -q "the program's state moved from /$install_dir to /$work_dir" "$scratch/upgrade.log" || fail "the upgrade did not say it moved the state: $(cat "$scratch/upgrade.log")"
aside_name=$(cd "$work" && find . -mindepth 1 -maxdepth 1 -name 'install-folder.moved-aside.*' -printf '%P\n')
[ "$(wc -l <<<"$aside_name")" -eq 1 ] && [ -n "$aside_name" ] && [ "$(owner_mode "$work/$aside_name")" = "$uid:$gid 700" ] ||
  fail "the install folder's copies are not in one dated folder of kervanta's: $(ls -la "$work")"
grep -q "both held my notes, savedJobs: the working folder's stay, the install folder's were moved to /$work_dir/$aside_name" "$scratch/upgrade.log" ||
  fail "the upgrade did not say where the install folder's copies went: $(cat "$scratch/upgrade.log")"
(cd "$work" && find . -mindepth 1 -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) |
  sort >"$scratch/working-after"
missing=$(comm -23 "$scratch/working-before" "$scratch/working-after")
[ -z "$missing" ] || fail "the upgrade changed the working folder's copies: $missing"
# The install folder's copies of those names are in the dated folder now.
sed -E -e "s#^(savedJobs|my notes)( |/)#$aside_name/\1\2#" -e "s#  \./(savedJobs|my notes)(/|\$)#  ./$aside_name/\1\2#" \
  "$scratch/state-before" | sort >"$scratch/state-expected"
etc_after=$(cd "$root/etc" && find . ! -name 'passwd*' ! -name 'group*' ! -name 'shadow*' ! -name 'gshadow*' \
  -printf '%p %y %U:%G %m %l\n' | sort; sha256sum "$root/etc/shadow" "$root/etc/cron.d"/*)
[ "$etc_before" = "$etc_after" ] || fail "the upgrade changed /etc through a link of the user's: $(diff <(echo "$etc_before") <(echo "$etc_after"))"
for added in plugins share share/locale/fr; do
  [ -d "$dir/$added" ] && [ ! -L "$dir/$added" ] || fail "after the upgrade /$install_dir/$added is no folder"
done
[ -f "$dir/NEWS" ] && [ ! -L "$dir/NEWS" ] || fail "after the upgrade /$install_dir/NEWS is no file"
check_layout "after the upgrade"
# The state moved as it was, every link as a link.
(cd "$work" && find . -path ./defaults -prune -o -printf '%P %y %U:%G %m %l ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) |
  grep -v '^ ' | sort >"$scratch/state-after"
missing=$(comm -23 "$scratch/state-expected" "$scratch/state-after")
[ -z "$missing" ] || fail "the upgrade lost or changed the user's state: $missing"
if [ "$has_program" = 1 ]; then
  run_program upgraded.log
  grep -q '<SimulationMode[^>]*>true<' "$work/setup/machine.xml" || fail "the program lost the settings it had"
fi
echo "installed, run as kervanta in /$work_dir, reinstalled, upgraded over planted links, removed and purged; upgraded from the first release"
NAMESPACE
[ "$status" -eq 0 ] || exit "$status"
[ "$(host_state)" = "$host_before" ] || fail "the test changed the machine's accounts, /opt or /etc/sudoers.d"
