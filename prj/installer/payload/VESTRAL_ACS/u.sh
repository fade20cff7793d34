#!/bin/sh
# The update's copy script: the new programs of the payload (the folder of this script) into
# an installed work folder.
#
#   u.sh WORKFOLDER/        (ending in a separator)
#
# 1. every file of the payload's Client folder (not its subfolders) that is missing in the
#    work folder's Client folder or newer there, but the workstation's settings (ccnfg);
# 2. the server program into the work folder's Server folder (fails on a client computer,
#    which has none; not the last step);
# 3. the Client/Img pictures, newer ones only.
# Each command is shown; the exit status is that of the last one.
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-}
set -x
for f in "$here"/Client/*; do
  [ -f "$f" ] && [ "$(basename "$f")" != ccnfg ] && cp -pu "$f" "${work}Client/"
done
cp -pf "$here/Server/Server" "${work}Server/Server"
mkdir -p "${work}Client/Img" && cp -Rpu "$here/Client/Img/." "${work}Client/Img/"
