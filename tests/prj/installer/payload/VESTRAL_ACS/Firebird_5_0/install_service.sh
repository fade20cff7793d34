#!/bin/sh
echo "install_service.sh $1 $(pwd)/" >> "$VESTRAL_ROOT/calls"
