#!/bin/sh
echo "install_service.sh $1 $(pwd)/" >> "$VESTRAL_ROOT/calls"
grep -qx "install_service.sh" "$VESTRAL_ROOT/fail" 2>/dev/null && exit 1
exit 0
