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

# fb_paths WORK: sets FB_WORK, FB_ROOT, FB_CONF, FB_LOCK, FB_SEC, FB_OUT, FB_PIDFILE,
# FB_PASSFILE (unless given). The root holds the engine's files and settings only; what the
# engine writes (its lock tables, its security database, its output and pid) lies in the
# root's lock folder, which holds no code.
fb_paths() {
  [ -n "${1:-}" ] || fb_die "work folder not given"
  FB_WORK=$(cd "$1" 2>/dev/null && pwd) || fb_die "no work folder $1"
  FB_ROOT=$FB_WORK/Firebird_5_0
  FB_CONF=$FB_ROOT/firebird.conf
  FB_LOCK=$FB_ROOT/lock
  FB_SEC=$FB_LOCK/security3.fdb
  FB_OUT=$FB_LOCK/firebird.out
  FB_PIDFILE=$FB_LOCK/firebird.pid
  # A service started before the lock folder held its pid file.
  if [ ! -f "$FB_PIDFILE" ] && [ -f "$FB_ROOT/firebird.pid" ]; then FB_PIDFILE=$FB_ROOT/firebird.pid; fi
  FB_PASSFILE=${FB_PASSFILE:-$FB_WORK/Data/DB/SYSDBA.password}
}

# fb_put SOURCE TARGET MODE [GROUP]: TARGET gets SOURCE's content as a new file renamed over
# it (a running engine keeps the file it has mapped; a copy over it in place would change
# that engine's code under it), then the mode and the group. Nothing is written when the
# content is the same. FB_CHANGED becomes 1 when the content was new.
fb_put() {
  local src=$1 dst=$2 mode=$3 grp=${4:-}
  if [ ! -f "$dst" ] || [ -L "$dst" ] || ! cmp -s "$src" "$dst"; then
    rm -f "$dst.new"
    cp -L "$src" "$dst.new" || return 1
    if [ -n "$grp" ]; then chgrp "$grp" "$dst.new" || return 1; fi
    chmod "$mode" "$dst.new" && mv -f "$dst.new" "$dst" || return 1
    FB_CHANGED=1
    return 0
  fi
  if [ "$(id -u)" = 0 ]; then chown root "$dst" || return 1; fi
  if [ -n "$grp" ]; then chgrp "$grp" "$dst" || return 1; fi
  chmod "$mode" "$dst"
}

# The environment every engine user of this root needs: the embedded engine and the tools
# find firebird.conf, firebird.msg and intl through FIREBIRD, and share lock tables with
# the service through FIREBIRD_LOCK.
# FB_AS: the command prefix that runs the engine's tools (the embedded engine) as the service's
# account FB_ACCOUNT (firebird) in the root's group, when root runs them with that account
# named on a root that has a group. The group writes the lock folder, so a member may have put
# a link there in place of a lock file or the security database: the engine follows it with
# the rights of the service's account (which writes there anyway), never with root's. Empty
# otherwise.
fb_env() {
  export FIREBIRD=$FB_ROOT FIREBIRD_LOCK=$FB_LOCK
  FB_AS=()
  local grp
  if [ -n "${FB_ACCOUNT:-}" ] && [ "$(id -u)" = 0 ] && [ -g "$FB_ROOT" ]; then
    grp=$(stat -c %G "$FB_ROOT")
    if [ "$grp" != root ]; then FB_AS=(setpriv --reuid="$FB_ACCOUNT" --regid="$grp" --clear-groups); fi
  fi
}

# fb_private_for_engine FOLDER: a private folder of root's (scripts, the password statement)
# handed to the service's account when the engine runs as it, so that it can read them.
fb_private_for_engine() {
  if [ ${#FB_AS[@]} -gt 0 ]; then chown -R "$FB_ACCOUNT" "$1"; fi
}

# fb_conf_value KEY: the value of KEY in the root's firebird.conf (empty when unset).
fb_conf_value() {
  [ -f "$FB_CONF" ] || return 0
  sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p" "$FB_CONF" | tail -n 1
}

# The password file and its folder lie where the group writes (Data, Data/DB), so a member may
# have put a link in place of either: root opens them without following a link and changes
# them only through what it opened (perl is part of every Debian system).

# fb_read_password: FB_PASSWORD from the installation's password file (first line, no CR).
# Only the installation's file is taken: root's (or the reader's own), changeable by no one
# else; a file a member put in its place is refused, never adopted.
fb_read_password() {
  [ -e "$FB_PASSFILE" ] || [ -L "$FB_PASSFILE" ] || fb_die "no password file $FB_PASSFILE"
  [ ! -L "$FB_PASSFILE" ] || fb_die "the password file $FB_PASSFILE is a link"
  local rc=0
  FB_PASSWORD=$(perl -e 'use Fcntl; sysopen(my $f, $ARGV[0], O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or exit 2;
    my @st = stat($f); -f _ or exit 3; ($st[4] == 0 || $st[4] == $>) && !($st[2] & 022) or exit 4;
    my $l = <$f>; defined $l or exit 0; $l =~ s/\r?\n\z//; print $l' "$FB_PASSFILE") || rc=$?
  [ $rc != 4 ] || fb_die "the password file $FB_PASSFILE is not the installation's (another user's, or others may change it)"
  [ $rc = 0 ] || fb_die "the password file $FB_PASSFILE cannot be read as a file"
  [ -n "$FB_PASSWORD" ] || fb_die "empty password file"
}

# fb_own PATH MODE [GROUP]: PATH, a file or folder and not a link, gets MODE and GROUP.
fb_own() {
  perl -e 'use Fcntl; my ($p, $m, $g) = @ARGV; sysopen(my $f, $p, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or exit 2;
    -f $f || -d $f or exit 3; if ($g ne "") { my $gid = getgrnam($g); defined $gid or exit 4; chown(-1, $gid, $f) or exit 5 }
    chmod(oct($m), $f) or exit 6' "$1" "$2" "${3:-}" || fb_die "$1 is not a file or folder of its own (a link?)"
}

# fb_give_group FOLDER GROUP: FOLDER (the lock folder, which holds no folder of its own) and
# what is in it get GROUP, each opened without following a link. A link, or a hard link of a
# file elsewhere (a file with more than one name), is left as it is: root gives the group
# nothing of its own through a name a member put there.
fb_give_group() {
  perl -e 'use Fcntl; my ($d, $g) = @ARGV; my $gid = getgrnam($g); defined $gid or exit 4;
    sysopen(my $dh, $d, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) or exit 2; chown(-1, $gid, $dh) or exit 5;
    opendir(my $l, $d) or exit 2;
    for my $n (readdir $l) {
      next if $n eq "." || $n eq "..";
      sysopen(my $f, "$d/$n", O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or next;
      my @st = stat($f);
      next unless -d _ || (-f _ && $st[3] == 1);
      chown(-1, $gid, $f) or exit 5;
    }' "$1" "$2" || fb_die "$1 not given to the group $2"
}

# fb_write_file FILE MODE [GROUP]: standard input becomes FILE, written under a fresh name in
# its folder (never one a member could have put a link at, or a hard link of another file) and
# renamed over FILE, which is replaced whatever it is (a link goes; what it points at stays).
fb_write_file() {
  local tmp
  tmp=$(mktemp "$1.XXXXXX") || return 1
  perl -e 'use Fcntl; my ($p, $m, $g, $to) = @ARGV; unlink $p;
    sysopen(my $f, $p, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600) or exit 2;
    if ($g ne "") { my $gid = getgrnam($g); defined $gid or exit 4; chown(-1, $gid, $f) or exit 5 }
    chmod(oct($m), $f) or exit 6; local $/; my $in = <STDIN>; print $f $in or exit 7; close($f) or exit 7;
    rename($p, $to) or exit 8' "$tmp" "$2" "${3:-}" "$1" || {
    rm -f "$tmp"
    return 1
  }
}

# fb_new_password_file MODE [GROUP]: the password file made anew with a random password.
fb_new_password_file() {
  local pw
  pw=$(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 24) || true
  [ ${#pw} -eq 24 ] || fb_die "no random password"
  printf '%s\n' "$pw" | fb_write_file "$FB_PASSFILE" "$@" || fb_die "the password file $FB_PASSFILE not made"
}

# fb_exec_appending FILE COMMAND [ARGS]: runs COMMAND (in place of this process) with its
# standard output and error appended to FILE, opened without following a link (FILE lies in
# the lock folder, which the group writes). A FILE that is not a file of its own (a link, a
# hard link of another file, a pipe) is removed and made anew: nothing is written through it.
FB_EXEC_APPENDING='use Fcntl; my $p = shift;
  my $open = sub { sysopen(my $f, $p, O_WRONLY | O_APPEND | O_CREAT | $_[0] | O_NOFOLLOW | O_NONBLOCK, 0666) or return;
    my @st = stat($f); return -f _ && $st[3] == 1 ? $f : undef };
  my $f = $open->(0);
  if (!$f) { unlink $p; $f = $open->(O_EXCL) or die "$p: not made as a file of its own: $!\n" }
  open(STDOUT, ">&", $f) && open(STDERR, ">&", $f) or die "$p: $!\n";
  exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n"'

# fb_isql SCRIPT [ARGS]: isql in embedded mode on a script file. Statements are read with -i:
# isql drops 8-bit bytes it reads from standard input.
fb_isql() {
  local script=$1; shift
  ISC_USER=SYSDBA ISC_PASSWORD= "${FB_AS[@]}" "$FB_ISQL" -q -b -i "$script" "$@"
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
