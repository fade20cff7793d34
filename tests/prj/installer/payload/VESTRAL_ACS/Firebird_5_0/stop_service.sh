#!/bin/sh
echo "stop_service.sh $1" >> "$VESTRAL_ROOT/calls"
[ "$(cat "$VESTRAL_ROOT/fail" 2>/dev/null)" = "stop_service.sh" ] && exit 1
exit 0
