#!/bin/sh
echo "stop_service.sh $1" >> "$VESTRAL_ROOT/calls"
grep -qx "stop_service.sh" "$VESTRAL_ROOT/fail" 2>/dev/null && exit 1
exit 0
