# Shared by the fb-* scripts: where the engine root, its settings and the installation's
# database password live inside a work folder, and how the Firebird tools are called.
# Sourced, not run.

FB_SYS_ROOT=${FB_SYS_ROOT:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
FB_SERVER=${FB_SERVER:-/usr/sbin/firebird}
FB_ISQL=${FB_ISQL:-/usr/bin/isql-fb}
FB_SVCMGR=${FB_SVCMGR:-/usr/bin/fbsvcmgr}
FB_DEFAULT_PORT=30550
FB_DEFAULT_BIND=127.0.0.1

fb_die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# fb_paths WORK: sets FB_WORK, FB_ROOT, FB_CONF, FB_LOCK, FB_PIDFILE, FB_PASSFILE (unless given).
fb_paths() {
  [ -n "${1:-}" ] || fb_die "work folder not given"
  FB_WORK=$(cd "$1" 2>/dev/null && pwd) || fb_die "no work folder $1"
  FB_ROOT=$FB_WORK/Firebird_5_0
  FB_CONF=$FB_ROOT/firebird.conf
  FB_LOCK=$FB_ROOT/lock
  FB_PIDFILE=$FB_ROOT/firebird.pid
  FB_PASSFILE=${FB_PASSFILE:-$FB_WORK/Data/DB/SYSDBA.password}
}

# The environment every engine user of this root needs: the embedded engine and the tools
# find firebird.conf, firebird.msg and intl through FIREBIRD, and share lock tables with
# the service through FIREBIRD_LOCK.
fb_env() {
  export FIREBIRD=$FB_ROOT FIREBIRD_LOCK=$FB_LOCK
}

# fb_conf_value KEY: the value of KEY in the root's firebird.conf (empty when unset).
fb_conf_value() {
  [ -f "$FB_CONF" ] || return 0
  sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p" "$FB_CONF" | tail -n 1
}

# fb_read_password: FB_PASSWORD from the installation's password file (first line, no CR).
fb_read_password() {
  [ -r "$FB_PASSFILE" ] || fb_die "no password file $FB_PASSFILE"
  IFS= read -r FB_PASSWORD < "$FB_PASSFILE" || [ -n "${FB_PASSWORD:-}" ] || fb_die "empty password file"
  FB_PASSWORD=${FB_PASSWORD%$'\r'}
  [ -n "$FB_PASSWORD" ] || fb_die "empty password file"
}

# fb_isql SCRIPT [ARGS]: isql in embedded mode on a script file. Statements are read with -i:
# isql drops 8-bit bytes it reads from standard input.
fb_isql() {
  local script=$1; shift
  ISC_USER=SYSDBA ISC_PASSWORD= "$FB_ISQL" -q -b -i "$script" "$@"
}

# fb_ping: true when the service on the root's port accepts an authenticated attachment.
# The password reaches the tool through its environment only.
fb_ping() {
  local port
  port=$(fb_conf_value RemoteServicePort)
  ISC_USER=SYSDBA ISC_PASSWORD=$FB_PASSWORD \
    "$FB_SVCMGR" "localhost/${port:-$FB_DEFAULT_PORT}:service_mgr" info_server_version >/dev/null 2>&1
}

# fb_pid: the pid of this root's running service, or nothing.
fb_pid() {
  local pid
  [ -f "$FB_PIDFILE" ] || return 0
  read -r pid < "$FB_PIDFILE" || return 0
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  # Only a firebird process whose environment names this root is ours. grep reads the file
  # itself: in a pipe under pipefail, its early exit on the match could fail the writer.
  grep -qxzF -- "FIREBIRD=$FB_ROOT" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
}
