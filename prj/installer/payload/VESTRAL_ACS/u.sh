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
# 3. the Client/Img pictures, newer ones only;
# 4. the copies in the group and with the rights of the folder they went to (cp -p kept the
#    payload's owner and group): the group runs the programs and reads the rest, and only
#    the owner writes a program.
# Each command is shown; the exit status is 0 when steps 3 and 4 succeeded.
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-}
set -x
for f in "$here"/Client/*; do
  [ -f "$f" ] && [ "$(basename "$f")" != ccnfg ] && cp -pu "$f" "${work}Client/"
done
cp -pf "$here/Server/Server" "${work}Server/Server"
mkdir -p "${work}Client/Img" && cp -Rpu "$here/Client/Img/." "${work}Client/Img/" || exit 1
for f in "$here"/Client/* "$here"/Server/Server "$here"/Client/Img; do
  t=${work}${f#"$here"/}
  [ -e "$t" ] || continue
  chgrp -R "$(stat -c %g "$(dirname "$t")")" "$t" || exit 1
  chmod -R g+rX,o-rwx "$t" || exit 1
  if [ -f "$t" ] && [ -x "$t" ]; then chmod g-w "$t" || exit 1; fi
done
exit 0
