#!/bin/sh
# Stops the installation's database engine service and removes it (the counterpart of
# install_service.sh); the root and the database stay for the uninstall to decide.
#
#   uninstall_service.sh INSTANCE       (run in this folder)
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$here")
root=${VESTRAL_ROOT:-/}
[ -n "$root" ] || root=/
if [ "$root" = / ] && [ "$(id -u)" = 0 ] && [ -f /etc/systemd/system/vestral-firebird.service ]; then
  systemctl disable --now vestral-firebird.service
  rm -f /etc/systemd/system/vestral-firebird.service
  systemctl daemon-reload
fi
bash "$here/fb-stop" "$work"
echo "engine service ${1:-} removed"
exit 0
