#!/bin/sh
# The installation's database engine: its root in this folder (made or brought up to date by
# fb-root) and the engine service started. The database comes with the payload's Data.
#
#   install_service.sh INSTANCE       (run in this folder; INSTANCE names the service)
#
# The root is root's and the group (vestral on the real root, created when missing;
# VESTRAL_GROUP's under a test root, none when it is not set) reads it; the service runs as
# the engine's account (firebird) in that group, so that the desktop users' Server, in the
# group, shares the database and the lock tables with it. A service that runs already is
# restarted when a file it loads changed. All output goes to standard output and error (the
# installation's log). On the real root the
# service listens on all addresses (the workstations reach it) and with systemd it is the
# unit vestral-firebird.service, enabled at boot; without systemd it is started now only.
# Under a test root it listens on loopback and is started now.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$here")
instance=${1:-_VESTRAL_Instance}
root=${VESTRAL_ROOT:-/}
[ -n "$root" ] || root=/
real=0
if [ "$root" = / ] && [ "$(id -u)" = 0 ]; then real=1; fi
if [ $real = 1 ]; then
  group=vestral
  # The group may not exist yet on a first installation (the rights script makes it later).
  getent group "$group" >/dev/null || groupadd --system "$group"
  bind=0.0.0.0
else
  group=${VESTRAL_GROUP:-}
  bind=127.0.0.1
fi
set --
if [ -n "$group" ] && getent group "$group" >/dev/null 2>&1; then set -- --group "$group"; else group=""; fi
# The service's account: firebird in the group, when both are there and this runs as root.
# The root's own engine steps run as it too (the group writes the lock folder).
account=""
if [ -n "$group" ] && [ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1; then account=firebird; fi
out=$(FB_ACCOUNT=$account bash "$here/fb-root" "$work" --bind "$bind" "$@" 2>&1) || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out"
changed=0
case $out in *"engine files changed"*) changed=1 ;; esac
# Lock files an engine of an earlier installation made as root (given to firebird:firebird)
# go back to the group; nothing is given to it through a name a member put there.
if [ -n "$group" ]; then bash -c '. "$1/fb-common.sh"; fb_give_group "$2" "$3"' _ "$here" "$here/lock" "$group"; fi

if [ $real = 1 ] && [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
  bash "$here/fb-stop" "$work" >/dev/null 2>&1 || true
  bash "$here/service_unit.sh" "$instance" "${account:-root}" "$group" > /etc/systemd/system/vestral-firebird.service
  systemctl daemon-reload
  systemctl enable vestral-firebird.service
  systemctl restart vestral-firebird.service
  n=0
  until bash -c '. "$1/fb-common.sh"; fb_paths "$2"; fb_read_password; fb_ping' _ "$here" "$work"; do
    n=$((n + 1))
    [ $n -lt 300 ] || { echo "install_service.sh: the engine service does not answer" >&2; exit 1; }
    sleep 0.1
  done
else
  # The engine running on files that changed under it is stopped first: it starts again on
  # the new ones.
  if [ $changed = 1 ]; then bash "$here/fb-stop" "$work"; fi
  if [ -n "$account" ]; then
    setpriv --reuid="$account" --regid="$group" --clear-groups bash "$here/fb-start" "$work"
  else
    bash "$here/fb-start" "$work"
  fi
fi
echo "engine service $instance runs for $work"
