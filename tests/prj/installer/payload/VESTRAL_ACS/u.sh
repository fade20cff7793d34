#!/bin/sh
# Stand-in of the update's copy script: records its call and copies the programs.
echo "u.sh $1" >> "$VESTRAL_ROOT/calls"
[ "$(cat "$VESTRAL_ROOT/fail" 2>/dev/null)" = "u.sh" ] && exit 1
here=$(dirname "$0")
cp "$here/Server/Server" "$1Server/Server" 2>/dev/null
cp "$here/Client/Wardesk" "$1Client/Wardesk"
