#!/usr/bin/env bash
# Installs the package zandor-app of this build with dpkg into a scratch root (its own
# /etc, /var, /opt and /tmp; the machine's /usr read-only) in a mount namespace of the
# test's own, so that the maintainer scripts run there as on the instrument, and checks
# what the instrument gets: the system user "kervanta" and its group, the folders the
# program writes owned by that user with the program's modes, the install folder (the
# program's working folder) root's, group-writable for the user and sticky, everything
# else root's and neither writable nor renameable by that user, the sudo rule as a
# conffile. The installed program then starts as that user, passes its start-up check
# that it can write in its working folder and makes its folders' files, and its
# crash-loop guard sets the setup aside; an install over itself keeps everything as it
# was and a local change of the sudo rule, and follows no link the user put in place
# of one of its folders; a remove closes the install folder to the user and keeps the
# user's folders, and a purge takes them. The machine itself gains no user and
# nothing under its /etc or /opt. It needs root (dpkg runs the scripts chrooted, and
# the namespace is root's): without, it reports skipped (status 77), never passed.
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
host_state() { cat /etc/passwd /etc/group; ls -A /opt /etc/sudoers.d 2>/dev/null || true; }
host_before=$(host_state)

status=0
unshare --mount --propagation private bash -s "$scratch" "$deb" "$install_dir" "$has_program" <<'NAMESPACE' || status=$?
set -euo pipefail
scratch=$1
deb=$2
install_dir=$3
has_program=$4
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

# The scratch root: the machine's programs, what the package adds to /usr (its
# documents) on a layer of the root's own, everything else its own.
mkdir -p "$root"/{etc,opt,tmp,proc,dev,run,usr,var/lib/dpkg/{info,updates,triggers},var/log} "$scratch"/usr-{upper,work}
chmod 1777 "$root/tmp"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
if ! mount -t overlay zandor-usr -o "lowerdir=/usr,upperdir=$scratch/usr-upper,workdir=$scratch/usr-work" "$root/usr"; then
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
# What the system the machine's /usr belongs to keeps in /etc: the loader's setup
# and the alternatives its libraries are reached through, and what adduser and its
# tools read (PAM's setup among them).
for file in ld.so.cache ld.so.conf ld.so.conf.d alternatives login.defs adduser.conf shells pam.conf pam.d security; do
  [ ! -e "/etc/$file" ] || cp -a "/etc/$file" "$root/etc/$file"
done
mkdir -p "$root/etc/sudoers.d"

# dpkg of the scratch root; the dependencies are the machine's own programs.
dpkg_root() { dpkg --root="$root" --admindir="$root/var/lib/dpkg" --log=/dev/null --force-depends --force-architecture "$@"; }
as_user() { chroot "$root" setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
# By number: the names are the scratch root's, not the machine's.
owner_mode() { stat -c '%u:%g %a' "$1"; }

dpkg_root -i "$deb" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "dpkg could not install the package"; }
dir=$root/$install_dir

# The program's user: a system user of its own group, without a login or a home.
entry=$(chroot "$root" getent passwd kervanta) || fail "no user kervanta after the install"
IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
[ "$uid" -ge 100 ] && [ "$uid" -lt 1000 ] || fail "kervanta is not a system user: uid $uid"
[ "$(chroot "$root" getent group kervanta | cut -d: -f3)" = "$gid" ] || fail "kervanta's group is not its own: $entry"
[ "$shell" = /usr/sbin/nologin ] || [ "$shell" = /bin/false ] || fail "kervanta may log in: $entry"
[ "$home" = /nonexistent ] || fail "kervanta has a home folder: $entry"

# The folders the program writes are the user's, with the program's modes.
folders="setup:700 logs:750 backups:750 jobs:750 savedJobs:750 temp:750 frames:750 Frames:750 lang:750"
check_folders() {
  for folder in $folders; do
    [ -d "$dir/${folder%:*}" ] || fail "$1: /$install_dir/${folder%:*} is missing"
    [ "$(owner_mode "$dir/${folder%:*}")" = "$uid:$gid ${folder#*:}" ] ||
      fail "$1: /$install_dir/${folder%:*} is $(owner_mode "$dir/${folder%:*}"), expected kervanta's ($uid:$gid) ${folder#*:}"
  done
}
check_folders "after the install"
# The install folder is the program's working folder: root's, writable by the user's
# group and sticky, so that the user may make and rename names of its own there (the
# crash-loop guard renames setup/) but never rename, replace or remove root's.
check_install_folder() {
  [ "$(owner_mode "$dir")" = "0:$gid 1775" ] || fail "$1: /$install_dir is $(owner_mode "$dir"), expected root's, group $gid, 1775"
}
check_install_folder "after the install"
# Everything else of the install is root's and writable by nobody else: the programs,
# the library, the defaults; the update keyring goes there too.
mine=$(find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
for name in $mine; do
  case " $folders " in *" $name:"*) continue ;; esac
  others=$(find "$dir/$name" \( ! -uid 0 -o ! -gid 0 -o -perm /022 \) -printf '%p %U:%G %m\n')
  [ -z "$others" ] || fail "not root's alone: $others"
  # Neither renamed nor replaced nor removed by the user.
  ! as_user mv -T "/$install_dir/$name" "/$install_dir/$name.moved" 2>/dev/null || fail "kervanta could rename /$install_dir/$name"
  ! as_user ln -sfn /tmp "/$install_dir/$name" 2>/dev/null || fail "kervanta could replace /$install_dir/$name"
  ! as_user rm -rf "/$install_dir/$name" 2>/dev/null || fail "kervanta could remove /$install_dir/$name"
  [ -e "$dir/$name" ] && [ ! -L "$dir/$name" ] || fail "/$install_dir/$name is gone after kervanta's tries"
done
# A keyring the user puts where root's belongs is its own, which the program refuses.
as_user touch "/$install_dir/zandor-update-keyring.gpg" || fail "kervanta cannot make a name in its working folder"
[ "$(stat -c %u "$dir/zandor-update-keyring.gpg")" = "$uid" ] || fail "the user's keyring is not the user's"
as_user rm "/$install_dir/zandor-update-keyring.gpg"
# The sudo rule, a conffile of the package, as sudo reads a drop-in.
[ "$(owner_mode "$root/etc/sudoers.d/zandor-app")" = "0:0 440" ] || fail "the sudo rule is $(owner_mode "$root/etc/sudoers.d/zandor-app")"
conffiles=$(sed -n '/^Package: zandor-app$/,/^$/p' "$root/var/lib/dpkg/status" | sed -n '/^Conffiles:/,/^[^ ]/p')
grep -q '^ /etc/sudoers.d/zandor-app [0-9a-f]\{32\}$' <<<"$conffiles" || fail "the sudo rule is no conffile: $conffiles"

# What the operator wrote: the settings of a simulated tracer, a job, a backup; and
# a local change of the sudo rule by the instrument's administrator.
printf '\xEF\xBB\xBF<?xml version="1.0"?>\n<root>\n<hardware>\n%s\n</hardware>\n</root>\n' \
  '<SimulationMode valid="yes" empty="no">true</SimulationMode>' >"$scratch/machine.xml"
as_user sh -c "cat >/$install_dir/setup/machine.xml" <"$scratch/machine.xml" || fail "kervanta cannot write its settings"
as_user sh -c "echo job >/$install_dir/savedJobs/7.job && echo job >/$install_dir/jobs/8.job && echo zip >/$install_dir/backups/backup-1.zip" ||
  fail "kervanta cannot write its jobs and backups"
echo '# a local change' >>"$root/etc/sudoers.d/zandor-app"

if [ "$has_program" = 1 ]; then
  # The installed program, started as its user from its install folder: it works
  # there (the translation export builds the machine on the settings and ends).
  run_program() {
    run_status=0
    chroot "$root" setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
      env -i PATH=/usr/bin:/bin HOME=/nonexistent ZANDOR_START_DELAY_MS=0 \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
      sh -c "cd /$install_dir && exec timeout 300 ./Zandor --xliff" </dev/null >"$scratch/$1" 2>&1 || run_status=$?
    [ "$run_status" -eq 0 ] || { tail -n 40 "$scratch/$1" >&2; fail "the installed program ended with status $run_status as kervanta"; }
    ! grep -q "cannot write in" "$scratch/$1" || { tail -n 40 "$scratch/$1" >&2; fail "the program found its folders closed to it"; }
    grep -q "Startup Count" "$scratch/$1" || { tail -n 40 "$scratch/$1" >&2; fail "the program did not count its start"; }
  }
  run_program run.log
  for made in logs/StartupLog.log lang/NUtils.fr.xliff; do
    [ -f "$dir/$made" ] || { tail -n 40 "$scratch/run.log" >&2; fail "the program as kervanta made no $made"; }
  done
  foreign=$(find "$dir"/{setup,logs,lang} ! -uid "$uid" -printf '%p %U\n')
  [ -z "$foreign" ] || fail "the program's files are not kervanta's: $foreign"
  check_folders "after the program ran"
  # Its start-up check leaves nothing behind in the working folder.
  [ -z "$(find "$dir" -name '.zandor-write-check')" ] || fail "the start-up check left its file"

  # A start after more than three failed ones: the crash-loop guard renames setup/ to
  # setup_Error in the working folder and starts a new setup/ with its machine.xml.
  as_user sh -c "printf 3 >/$install_dir/logs/StartupLog.log"
  run_program recovery.log
  grep -q "Crash loop: the setup was moved to setup_Error; its machine.xml was brought back" "$scratch/recovery.log" ||
    { tail -n 40 "$scratch/recovery.log" >&2; fail "the crash-loop guard did not set the setup aside as kervanta"; }
  [ "$(owner_mode "$dir/setup_Error")" = "$uid:$gid 700" ] || fail "setup_Error is $(owner_mode "$dir/setup_Error")"
  for kept in setup_Error setup; do
    grep -q '<SimulationMode[^>]*>true<' "$dir/$kept/machine.xml" || fail "$kept/ does not hold the settings of the start before"
  done
  check_folders "after the crash-loop recovery"
  check_install_folder "after the crash-loop recovery"
fi
# Everything in the install folder, with its kind, owner, mode and a file's content.
snapshot() {
  (cd "$dir" && find . -printf '%P %y %U:%G %m ' \( -type f -exec sha256sum {} \; -o -printf '\n' \)) | sort
}
snapshot >"$scratch/written"
grep -q '^savedJobs/7.job ' "$scratch/written" && grep -q '^setup/machine.xml ' "$scratch/written" ||
  fail "the user's files are not where they were written: $(cat "$scratch/written")"

# An install over itself keeps what the user wrote and the local change.
dpkg_root -i "$deb" >"$scratch/reinstall.log" 2>&1 || { cat "$scratch/reinstall.log" >&2; fail "dpkg could not install the package again"; }
[ "$(chroot "$root" getent passwd kervanta)" = "$entry" ] || fail "the reinstall changed the user: $(chroot "$root" getent passwd kervanta)"
[ "$(grep -c '^kervanta:' "$root/etc/passwd")" -eq 1 ] || fail "the reinstall made the user again"
check_folders "after the reinstall"
check_install_folder "after the reinstall"
snapshot >"$scratch/kept"
diff "$scratch/written" "$scratch/kept" >&2 || fail "the reinstall lost or changed what the user wrote"
grep -qx '# a local change' "$root/etc/sudoers.d/zandor-app" || fail "the reinstall lost the local change of the sudo rule"

# Links the user puts in place of its folders, to a folder and to a file of root's:
# the next install follows neither, changes neither target and makes the folders anew.
canaries="$root/etc $root/etc/shadow $root/etc/sudoers.d"
before=$(stat -c '%n %u:%g %a' $canaries)
as_user sh -c "cd /$install_dir && mv temp temp.away && ln -s /etc temp && mv lang lang.away && ln -s /etc/shadow lang"
[ -L "$dir/temp" ] && [ -L "$dir/lang" ] || fail "kervanta could not put links in place of its folders"
dpkg_root -i "$deb" >"$scratch/relinked.log" 2>&1 || { cat "$scratch/relinked.log" >&2; fail "dpkg could not install the package over the links"; }
[ "$(stat -c '%n %u:%g %a' $canaries)" = "$before" ] || fail "the install followed a link: $(stat -c '%n %u:%g %a' $canaries)"
check_folders "after the install over the links"
grep -q "/$install_dir/temp was a link" "$scratch/relinked.log" || fail "the install did not say it replaced the link: $(cat "$scratch/relinked.log")"
[ -d "$dir/temp.away" ] && [ -d "$dir/lang.away" ] || fail "the install took what the user had moved aside"

# A remove keeps the user's folders; only a purge takes them, and the sudo rule.
dpkg_root -r zandor-app >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log" >&2; fail "dpkg could not remove the package"; }
[ ! -e "$dir/Zandor" ] || fail "the remove left the program"
[ -f "$dir/savedJobs/7.job" ] && [ -f "$dir/setup/machine.xml" ] || fail "the remove took the user's folders"
[ -f "$root/etc/sudoers.d/zandor-app" ] || fail "the remove took the sudo rule, a conffile"
# The sudo rule still names the install step's path: the user can no longer put a
# program of its own there.
[ "$(owner_mode "$dir")" = "0:0 755" ] || fail "after the remove /$install_dir is $(owner_mode "$dir"), still open to kervanta"
! as_user touch "/$install_dir/zandor-install-bundle" 2>/dev/null || fail "after the remove kervanta can make the install step"
dpkg_root -P zandor-app >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log" >&2; fail "dpkg could not purge the package"; }
[ ! -e "$root/etc/sudoers.d/zandor-app" ] || fail "the purge left the sudo rule"
[ ! -e "$dir" ] || fail "the purge left /$install_dir: $(find "$dir" | head)"
echo "installed, run as kervanta, reinstalled, removed and purged in a scratch root"
NAMESPACE
[ "$status" -eq 0 ] || exit "$status"
[ "$(host_state)" = "$host_before" ] || fail "the test changed the machine's accounts, /opt or /etc/sudoers.d"
