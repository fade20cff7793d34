#!/bin/sh
# The rights of a folder of the work folder, for the installation's group (vestral): the
# engine's service account and the desktop users' programs share the work folder through it.
#
#   2.sh FOLDER
#
# On the real root (run by root): the group is created when missing and the user who started
# the installation (sudo, pkexec) is made a member. The folder and everything in it get the
# group and group rights (folders 2770, so that new files take the group; files g+rw, but the
# programs and the engine's password file, which the group only runs or reads), nothing for
# others. The installation's run folder /run/vestral (the programs' instance marks) is made now
# and, through a tmpfiles.d entry, at every boot. Under a test root (VESTRAL_ROOT) the same
# modes, the entry and the run folder are made under that root; no group or user is created
# there, and the group is VESTRAL_GROUP's (none when it is not set).
# Exit status 0, or 1 at the first step that fails.
set -u
dir=${1:-}
[ -n "$dir" ] && [ -d "$dir" ] || { echo "2.sh: no folder $dir" >&2; exit 1; }
root=${VESTRAL_ROOT:-/}
[ -n "$root" ] || root=/
prefix=${root%/}
real=0
if [ "$root" = / ] && [ "$(id -u)" = 0 ]; then real=1; fi
if [ $real = 1 ]; then group=vestral; else group=${VESTRAL_GROUP:-}; fi

if [ $real = 1 ]; then
  getent group "$group" >/dev/null || groupadd --system "$group" || exit 1
  user=${SUDO_USER:-}
  if [ -z "$user" ] && [ -n "${PKEXEC_UID:-}" ]; then user=$(id -nu "$PKEXEC_UID" 2>/dev/null || true); fi
  if [ -n "$user" ] && [ "$user" != root ]; then
    id -nG "$user" | tr ' ' '\n' | grep -qx "$group" || usermod -aG "$group" "$user" || exit 1
  fi
fi
owngroup=0
if [ -n "$group" ] && [ "$(id -u)" = 0 ] && getent group "$group" >/dev/null; then owngroup=1; fi

# The run folder of the instance marks, now and at every boot.
mkdir -p "$prefix/etc/tmpfiles.d" || exit 1
cat > "$prefix/etc/tmpfiles.d/vestral.conf" <<CONF || exit 1
# The instance marks of the VESTRAL programs, shared by root and the installation's users.
d /run/vestral 2770 root ${group:-vestral} -
z /run/vestral/*.lock 0660 root ${group:-vestral} -
CONF
if [ $real = 1 ] && command -v systemd-tmpfiles >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  systemd-tmpfiles --create /etc/tmpfiles.d/vestral.conf || exit 1
else
  # The group writes the run folder, so a member may have put a link there under a mark's
  # name, or a hard link of a file elsewhere: each name is opened without following a link
  # and only a file of one name gets the group's rights, through what was opened.
  run=$prefix/run/vestral
  mkdir -p "$run" || exit 1
  rungid=
  if [ $owngroup = 1 ]; then rungid=$(getent group "$group" | cut -d: -f3); fi
  perl -e 'use strict; use Fcntl; use Fcntl ":mode";
    my ($run, $gid) = @ARGV;
    sysopen(my $d, $run, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) or die "$run: not a folder of its own: $!\n";
    if ($gid ne "") { chown(-1, $gid, $d) or die "$run: $!\n" }
    chmod(02770, $d) or die "$run: $!\n";
    chdir($d) or die "$run: $!\n";
    opendir(my $l, ".") or die "$run: $!\n";
    for my $n (grep { /\.lock\z/ } readdir $l) {
      sysopen(my $f, $n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or next;  # a link (or gone)
      my @st = stat($f) or next;
      next unless S_ISREG($st[2]) && $st[3] == 1;
      if ($gid ne "") { chown(-1, $gid, $f) or die "$n: $!\n" }
      chmod(0660, $f) or die "$n: $!\n";
    }' "$run" "$rungid" || exit 1
fi

# The folder's tree: the group writes the data folders, so a member may have put links there,
# or hard links of files elsewhere, or may swap a name while the rights are set. The tree is
# walked folder by folder from descriptors (each name opened without following a link, in the
# folder opened before), and the rights are set on what was opened: a link, or a file with more
# than one name, is left as it is, so root changes nothing and gives the group nothing that
# lies elsewhere. Folders: the group writes them and new files take the group (g+s). Files:
# the group reads and writes them, but the programs (every executable file), which the group
# runs but does not change, and the engine's password, which the group only reads, whose
# owner alone changes it; nothing for others. The folders that hold programs are sticky, so
# that no member removes or replaces a file that is not its own; so are the program folders
# themselves, before their programs arrive (the installation copies the client's programs in
# after their folder's rights).
gid=
if [ $owngroup = 1 ]; then gid=$(getent group "$group" | cut -d: -f3); fi
case $(basename "$dir") in Server|Client) sticky=1 ;; *) sticky=0 ;; esac
perl -e 'use strict; use Fcntl; use Fcntl ":mode";
  my ($top, $gid, $sticky) = @ARGV;
  sub rights {
    my ($f, $dir, $name, $holdsProgram) = @_;
    my @st = stat($f) or die "$name: $!\n";
    # A password file of another owner was put there by a member: it does not get the rights
    # of the installation one (the engine scripts and the programs refuse it).
    return if !$dir && $name eq "SYSDBA.password" && $st[4] != $>;
    if ($gid ne "") { chown(-1, $gid, $f) or die "$name: $!\n" }
    my $m = $st[2] & 07777 & ~0007;
    if ($dir) {
      $m |= 02770;
      $m |= 01000 if $holdsProgram;
    } elsif ($name eq "SYSDBA.password") {
      $m = 0640;
    } elsif ($m & 0111) {
      $m = ($m | 0750) & ~0020;
    } else {
      $m |= 0660;
    }
    chmod($m, $f) or die "$name: $!\n";
  }
  # The folder open as $d (the current folder): its content, then itself.
  sub walk {
    my ($d, $path, $holdsProgram) = @_;
    chdir($d) or die "$path: $!\n";
    opendir(my $l, ".") or die "$path: $!\n";
    my @names = grep { $_ ne "." && $_ ne ".." } readdir $l;
    closedir $l;
    for my $n (@names) {
      sysopen(my $f, $n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or next;  # a link (or gone)
      my @st = stat($f) or next;
      if (S_ISDIR($st[2])) {
        walk($f, "$path/$n", 0);
        chdir($d) or die "$path: $!\n";
      } elsif (S_ISREG($st[2]) && $st[3] == 1) {
        $holdsProgram ||= ($st[2] & 0111) != 0;
        rights($f, 0, $n, 0);
      }
    }
    rights($d, 1, $path, $holdsProgram);
  }
  sysopen(my $t, $top, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) or die "$top: not a folder of its own: $!\n";
  walk($t, $top, $sticky);' "$dir" "$gid" "$sticky" || exit 1
exit 0
