#!/usr/bin/env bash
# The sudo rule the package ships: sudo's own checker must accept it, and it may
# name no command that would run any other (a shell, env, an editor, a wildcard,
# ALL). Where sudo is not installed there is nothing to check it with: the test is
# then reported as skipped (status 77), never as passed.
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
# Outside the one regular expression (from "^" to "$"), which limits the install's
# package argument, no wildcard.
plain=$(sed -E 's/\^[^$]*\$//g' <<<"$rules")
! grep -qE '(^|[ ,])ALL *$|[*?]' <<<"$plain" || fail "$file allows every command or a wildcard"
# Each command the program runs with sudo is there, as it runs it.
for command in '/usr/bin/timedatectl ""' '/usr/bin/timedatectl set-ntp true' '/usr/bin/timedatectl set-ntp false' \
  '/usr/bin/apt update' '/usr/bin/apt ^install -y --allow-downgrades ' '/usr/bin/systemctl start anydesk' \
  '/usr/bin/systemctl stop anydesk'; do
  grep -qF -- "$command" <<<"$rules" || fail "$file does not allow: $command"
done
grep -qE 'Defaults!ZANDOR_APT_INSTALL +env_keep *\+= *"LC_ALL"' <<<"$rules" || fail "LC_ALL is not kept for the install"
echo "the sudo rule $file checks with $visudo"
