#!/usr/bin/env bash
# The systemd unit of the installation's database engine service, on standard output:
# the engine of this folder's root, run by ACCOUNT in GROUP (the installation's group, so
# that the desktop users' Server shares the database and the lock tables with it), files it
# makes kept from others (umask 007), started at boot.
#
#   service_unit.sh INSTANCE ACCOUNT GROUP
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$here")
instance=${1:?instance}
account=${2:?account}
group=${3:?group}
. "$here/fb-common.sh"
cat <<UNIT
# The database engine of the VESTRAL installation in $work ($instance).
[Unit]
Description=VESTRAL database engine ($instance)
After=network.target

[Service]
Type=simple
User=$account
Group=$group
UMask=0007
Environment="FIREBIRD=$here" "FIREBIRD_LOCK=$here/lock"
ExecStart=$FB_SERVER
Restart=on-failure

[Install]
WantedBy=multi-user.target
UNIT
