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
# The copies take the group of the folder they go to (the installation's folders pass their
# group on) and the payload's mode less the rights of others and the group's writing: the
# group runs the programs and reads the rest, and only the owner writes a program. The group
# writes the work folder, so a member may have put a link (or a hard link of another file) in
# place of a name: an installed file is replaced by a new one, never written through a link,
# and a link in place of a folder stops the copy.
# Each command is shown; the exit status is 0 when step 3 succeeded.
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-}
umask 027
set -x
for f in "$here"/Client/*; do
  [ -f "$f" ] && [ "$(basename "$f")" != ccnfg ] && cp -u --preserve=timestamps --remove-destination "$f" "${work}Client/"
done
cp -f --preserve=timestamps --remove-destination "$here/Server/Server" "${work}Server/Server"
# The pictures' folder is this user's own (in the sticky Client folder nobody else renames it).
img=${work}Client/Img
mkdir -p "$img" && [ ! -L "$img" ] && [ "$(stat -c %u "$img")" = "$(id -u)" ] || { echo "u.sh: $img is not a folder of its own (a link?)" >&2; exit 1; }
cp -Ru --preserve=timestamps --remove-destination "$here/Client/Img/." "$img/" || exit 1
exit 0
