#!/bin/sh
# Stops the installation's database engine service of a work folder, leaving it installed:
# the installation runs it (from the payload) before it replaces the database, so that no
# engine keeps the old file open under attached workstations.
#
#   stop_service.sh WORKFOLDER
#
# With systemd on the real root the unit vestral-firebird.service is stopped; a service
# started without it (fb-start) is stopped through its pid. Exit status 0 when no engine of
# the work folder runs afterwards.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-}
[ -n "$work" ] && [ -d "$work" ] || { echo "stop_service.sh: no work folder $work" >&2; exit 1; }
root=${VESTRAL_ROOT:-/}
[ -n "$root" ] || root=/
if [ "$root" = / ] && [ "$(id -u)" = 0 ] && [ -f /etc/systemd/system/vestral-firebird.service ] &&
   [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
  systemctl stop vestral-firebird.service || exit 1
fi
bash "$here/fb-stop" "$work"
