#!/usr/bin/env bash
# The sudo rule the package ships: sudo's own checker must accept it, it may name no
# command that would run any other (a shell, env, an editor, a wildcard, ALL) and no
# package file, and sudo itself, asked with `sudo -l` against the rule alone, allows
# the program's own command lines and refuses the ones an intruder in the program's
# user would try (a package planted under /tmp or /var/tmp, a relative path, dpkg -i,
# apt itself, the install step, shutdown or systemctl with other arguments). Where sudo is not installed there is nothing to check it with;
# where the test cannot ask sudo against the rule alone (that needs root, for a
# private mount namespace), the part it could check passed and the test is reported
# as skipped (status 77), never as passed.
#   check_sudoers.sh <sudoers file>
set -euo pipefail
file=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

visudo=$(command -v visudo || true)
[ -n "$visudo" ] || [ ! -x /usr/sbin/visudo ] || visudo=/usr/sbin/visudo
if [ -z "$visudo" ]; then
  echo "SKIP: sudo is not installed, so visudo cannot check $file"
  exit 77
fi

# visudo insists on the mode sudo reads a drop-in with.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-sudoers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$file" "$scratch/zandor-app"
chmod 0440 "$scratch/zandor-app"
"$visudo" -c -f "$scratch/zandor-app" || fail "visudo refuses $file"

# The rule lines joined (a line ending in "\" goes on), comments left out.
rules=$(sed -e 's/#.*//' "$file" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
! grep -qE '/usr/bin/env|/bin/(ba|da)?sh|sudoedit|NOPASSWD: *ALL|= *\(ALL' <<<"$rules" ||
  fail "$file lets a command run any other"
# Outside the regular expressions (each from "^" to "$"), which limit the arguments
# that vary, no wildcard.
plain=$(sed -E 's/\^[^$]*\$//g' <<<"$rules")
! grep -qE '(^|[ ,])ALL *$|[*?]' <<<"$plain" || fail "$file allows every command or a wildcard"
# apt checks no signature of a package file, and dpkg none of anything.
! grep -qE '[.]deb|/tmp|/var/tmp|dpkg' <<<"$rules" || fail "$file names a package file or a temporary folder"
# Each command the program runs with sudo is there, as it runs it.
installer=/opt/kervanta/zandor/zandor-install-bundle
for command in '/usr/bin/timedatectl ""' '/usr/bin/timedatectl set-ntp true' '/usr/bin/timedatectl set-ntp false' \
  '/usr/bin/apt update' "$installer ^--online " "$installer ^/media" \
  '/usr/bin/systemctl start anydesk' '/usr/bin/systemctl stop anydesk' \
  '/usr/sbin/shutdown now' '/usr/bin/systemctl reboot'; do
  grep -qF -- "$command" <<<"$rules" || fail "$file does not allow: $command"
done
# Every install goes through the step, which checks what it installs; apt itself is
# run by the step alone, and the rule keeps nothing of the caller's environment.
! grep -qE '/usr/bin/apt +\^?install|env_keep|setenv|SETENV' <<<"$rules" || fail "$file lets the user run apt install or keep its environment"
echo "the sudo rule $file checks with $visudo"

# sudo asked for the program's user against this rule alone: in a mount namespace of
# the test's own, the rule is the whole of /etc/sudoers and the user "kervanta" is in
# its /etc/passwd; the machine's own files stay as they are.
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: asking sudo against the rule alone needs root and a mount namespace of its own"
  exit 77
fi
uid=$(awk -F: '$1 == "kervanta" {print $3}' /etc/passwd)
cp /etc/passwd /etc/group "$scratch/"
if [ -z "$uid" ]; then
  echo 'kervanta:x:64999:64999:Zandor:/nonexistent:/usr/sbin/nologin' >>"$scratch/passwd"
  echo 'kervanta:x:64999:' >>"$scratch/group"
fi
{
  echo 'root ALL = (ALL:ALL) ALL'
  cat "$file"
} >"$scratch/sudoers"
chmod 0440 "$scratch/sudoers"

# One case a line: "allow" or "refuse", then the command line as the program's user
# would give it to sudo (fields split at blanks).
stick=/media/usb0/zandor-app-1.6.1.zip
planted=zandor-update-Ab12Cd/zandor-app/evil_1.0_all.deb
cat >"$scratch/cases" <<EOF
allow /usr/bin/timedatectl
allow /usr/bin/timedatectl set-ntp true
allow /usr/bin/timedatectl set-ntp false
allow /usr/bin/apt update
allow $installer --online 1.6.1
allow $installer --online 1:1.6.0~alpha.7+b1
allow $installer $stick
allow $installer /media/kervanta/STICK/zandor-app-1.6.1.zip
allow /usr/bin/systemctl start anydesk
allow /usr/bin/systemctl stop anydesk
allow /usr/sbin/shutdown now
allow /usr/bin/systemctl reboot
refuse /usr/bin/apt install -y --allow-downgrades zandor-app=1.6.1
refuse /usr/bin/apt install -y --allow-downgrades zandor-app=1:1.6.0~alpha.7+b1
refuse /usr/bin/apt install -y zandor-app=1.6.1
refuse /usr/bin/apt-get install -y --allow-downgrades zandor-app=1.6.1
refuse $installer --online
refuse $installer --online zandor-app=1.6.1
refuse $installer --online -o
refuse $installer --online --allow-downgrades
refuse $installer --online 1.6.1 1.6.2
refuse $installer --online 1.6.1 /tmp/$planted
refuse $installer --online 1.6.1 $stick
refuse $installer --online /media/usb0/zandor-app-1.6.1.zip
refuse $installer --online ../1.6.1
refuse $installer --online 1.6.1;id
refuse $installer --online 1.6.1\$(id)
refuse $installer --online=1.6.1
refuse $installer --offline 1.6.1
refuse $installer 1.6.1
refuse $installer $stick --online 1.6.1
refuse /usr/sbin/shutdown
refuse /usr/sbin/shutdown now now
refuse /usr/sbin/shutdown -h now
refuse /usr/sbin/shutdown -r now
refuse /usr/sbin/shutdown -c
refuse /usr/sbin/shutdown +1
refuse /usr/sbin/shutdown now --no-wall
refuse /usr/sbin/poweroff
refuse /usr/sbin/reboot
refuse /usr/sbin/halt
refuse /usr/bin/systemctl
refuse /usr/bin/systemctl poweroff
refuse /usr/bin/systemctl halt
refuse /usr/bin/systemctl kexec
refuse /usr/bin/systemctl reboot --force
refuse /usr/bin/systemctl --force reboot
refuse /usr/bin/systemctl reboot now
refuse /usr/bin/systemctl start ssh
refuse /usr/bin/systemctl stop ssh
refuse /usr/bin/systemctl restart anydesk
refuse /usr/bin/systemctl start anydesk ssh
refuse /usr/bin/systemctl edit anydesk
refuse /usr/bin/apt install -y --allow-downgrades /tmp/$planted
refuse /usr/bin/apt install -y --allow-downgrades /var/tmp/$planted
refuse /usr/bin/apt install -y --allow-downgrades /media/usb0/zandor-app/evil_1.0_all.deb
refuse /usr/bin/apt install -y --allow-downgrades ./evil_1.0_all.deb
refuse /usr/bin/apt install -y --allow-downgrades $planted
refuse /usr/bin/apt install -y --allow-downgrades zandor-app=1.6.1 /tmp/$planted
refuse /usr/bin/apt install -y --allow-downgrades zandor-app=1.6.1 -o APT::Get::AllowUnauthenticated=true
refuse /usr/bin/apt install -y --allow-downgrades --allow-unauthenticated zandor-app=1.6.1
refuse /usr/bin/apt install -y --allow-downgrades zandor-app
refuse /usr/bin/apt install -y --allow-downgrades evil=1.0
refuse /usr/bin/apt install -y --allow-downgrades zandor-app=1.6.1;id
refuse /usr/bin/apt remove -y zandor-app
refuse /usr/bin/dpkg -i /tmp/$planted
refuse /usr/bin/dpkg -i /var/tmp/$planted
refuse $installer /tmp/zandor-app-1.6.1.zip
refuse $installer /var/tmp/zandor-app-1.6.1.zip
refuse $installer /media/../tmp/zandor-app-1.6.1.zip
refuse $installer /media/usb0/.hidden/zandor-app-1.6.1.zip
refuse $installer media/usb0/zandor-app-1.6.1.zip
refuse $installer ./zandor-app-1.6.1.zip
refuse $installer /media/usb0/zandor-app/evil_1.0_all.deb
refuse $installer $stick $stick
refuse $installer $stick /tmp/$planted
refuse $installer -o $stick
refuse $installer
refuse /usr/bin/timedatectl set-time 2020-01-01
refuse /usr/bin/systemctl start ssh
EOF

# The rule names the install's step in /opt, which this machine need not have: a
# stand-in there, on a scratch file system of the namespace's own.
results=$(unshare --mount --propagation private bash -s "$scratch" "$installer" <<'EOF'
set -euo pipefail
scratch=$1
installer=$2
mount --bind "$scratch/sudoers" /etc/sudoers
mount --bind "$scratch/passwd" /etc/passwd
mount --bind "$scratch/group" /etc/group
mkdir -p /opt
mount -t tmpfs -o mode=0755 zandor-sudoers /opt
mkdir -p "$(dirname "$installer")"
printf '#!/bin/sh\nexit 1\n' >"$installer"
chmod 0755 "$installer"
while read -r expected program arguments; do
  if [ ! -x "$program" ]; then
    echo "missing $expected $program $arguments"
    continue
  fi
  # shellcheck disable=SC2086 # the arguments are split at blanks, as sudo gets them
  if sudo -n -l -U kervanta "$program" $arguments >/dev/null 2>&1; then
    echo "allowed $expected $program $arguments"
  else
    echo "refused $expected $program $arguments"
  fi
done <"$scratch/cases"
EOF
) || fail "sudo could not be asked in a mount namespace: $results"

missing=0
wrong=()
while read -r outcome expected command; do
  case "$outcome:$expected" in
    allowed:allow | refused:refuse | missing:refuse) ;;
    allowed:refuse) wrong+=("the rule lets the program's user run as root: $command") ;;
    refused:allow) wrong+=("the rule refuses the program's own command: $command") ;;
    missing:allow) echo "not asked, its program is not installed here: $command"; missing=1 ;;
    *) wrong+=("unexpected answer: $outcome $expected $command") ;;
  esac
done <<<"$results"
[ "$(wc -l <<<"$results")" -eq "$(wc -l <"$scratch/cases")" ] || wrong+=("sudo was not asked every case: $results")
if [ ${#wrong[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${wrong[@]}" >&2
  exit 1
fi
if [ "$missing" -ne 0 ]; then
  echo "SKIP: some of the program's own commands could not be asked"
  exit 77
fi
echo "sudo allows the program's commands and refuses every planted package, relative path, dpkg, apt itself and other argument"
