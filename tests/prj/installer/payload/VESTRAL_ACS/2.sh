#!/bin/sh
# Stand-in of the rights script: records its call; fails for the folder named in $VESTRAL_ROOT/fail.
echo "2.sh $1" >> "$VESTRAL_ROOT/calls"
[ "$(cat "$VESTRAL_ROOT/fail" 2>/dev/null)" = "2.sh $(basename "$1")" ] && exit 1
exit 0
