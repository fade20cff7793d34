#!/bin/sh
# The rights of a folder of the work folder, for the installation's group (vestral): the
# engine's service account and the desktop users' programs share the work folder through it.
#
#   2.sh FOLDER
#
# On the real root (run by root): the group is created when missing and the user who started
# the installation (sudo, pkexec) is made a member. The folder and everything in it get the
# group and group rights (folders 2770, so that new files take the group; files g+rw, but the
# programs and the engine's password file, which the group only runs or reads), nothing for
# others. The installation's run folder /run/vestral (the programs' instance marks) is made now
# and, through a tmpfiles.d entry, at every boot. Under a test root (VESTRAL_ROOT) the same
# modes, the entry and the run folder are made under that root; no group or user is created
# there, and the group is VESTRAL_GROUP's (none when it is not set).
# Exit status 0, or 1 at the first step that fails.
set -u
dir=${1:-}
[ -n "$dir" ] && [ -d "$dir" ] || { echo "2.sh: no folder $dir" >&2; exit 1; }
root=${VESTRAL_ROOT:-/}
[ -n "$root" ] || root=/
prefix=${root%/}
real=0
if [ "$root" = / ] && [ "$(id -u)" = 0 ]; then real=1; fi
if [ $real = 1 ]; then group=vestral; else group=${VESTRAL_GROUP:-}; fi

if [ $real = 1 ]; then
  getent group "$group" >/dev/null || groupadd --system "$group" || exit 1
  user=${SUDO_USER:-}
  if [ -z "$user" ] && [ -n "${PKEXEC_UID:-}" ]; then user=$(id -nu "$PKEXEC_UID" 2>/dev/null || true); fi
  if [ -n "$user" ] && [ "$user" != root ]; then
    id -nG "$user" | tr ' ' '\n' | grep -qx "$group" || usermod -aG "$group" "$user" || exit 1
  fi
fi
owngroup=0
if [ -n "$group" ] && [ "$(id -u)" = 0 ] && getent group "$group" >/dev/null; then owngroup=1; fi

# The run folder of the instance marks, now and at every boot.
mkdir -p "$prefix/etc/tmpfiles.d" || exit 1
cat > "$prefix/etc/tmpfiles.d/vestral.conf" <<CONF || exit 1
# The instance marks of the VESTRAL programs, shared by root and the installation's users.
d /run/vestral 2770 root ${group:-vestral} -
z /run/vestral/*.lock 0660 root ${group:-vestral} -
CONF
if [ $real = 1 ] && command -v systemd-tmpfiles >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  systemd-tmpfiles --create /etc/tmpfiles.d/vestral.conf || exit 1
else
  run=$prefix/run/vestral
  mkdir -p "$run" || exit 1
  if [ $owngroup = 1 ]; then
    chgrp "$group" "$run" || exit 1
    find "$run" -maxdepth 1 -name '*.lock' -exec chgrp "$group" {} + || exit 1
  fi
  chmod 2770 "$run" || exit 1
  find "$run" -maxdepth 1 -name '*.lock' -exec chmod 0660 {} + || exit 1
fi

if [ $owngroup = 1 ]; then chgrp -R -h "$group" "$dir" || exit 1; fi
chmod -R u+rwX,g+rwX,o-rwx "$dir" || exit 1
find "$dir" -type d -exec chmod g+s {} + || exit 1
# The engine's password: the group reads it, only its owner changes it.
find "$dir" -type f -name SYSDBA.password -exec chmod 0640 {} + || exit 1
# The programs (every executable file) stay the installation's: the group runs them but does
# not change them, and the folders that hold them are sticky, so that no member removes or
# replaces a file that is not its own.
find "$dir" -type f -perm /111 -exec chmod g-w {} + || exit 1
find "$dir" -type f -perm /111 -printf '%h\0' | sort -zu | xargs -0r chmod +t || exit 1
# The program folders are sticky before their programs arrive (the installation copies the
# client's programs in after their folder's rights).
case $(basename "$dir") in Server|Client) chmod +t "$dir" || exit 1 ;; esac
exit 0
