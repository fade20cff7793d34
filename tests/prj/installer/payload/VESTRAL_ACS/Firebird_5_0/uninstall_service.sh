#!/bin/sh
echo "uninstall_service.sh $1 $(pwd)/" >> "$VESTRAL_ROOT/calls"
