#!/bin/sh
# The rights of the work folder, or of one of its folders, for the installation's group
# (vestral): the engine's service account and the desktop users' programs share the work
# folder through it.
#
#   2.sh FOLDER     (the work folder, or its Server, Client, Data, Log or Firebird_5_0)
#
# On the real root (run by root): the group is created when missing and the user who started
# the installation (sudo, pkexec) is made a member. The folder and everything in it get the
# group and the modes of the installation's table below (the README's "Rights of the work
# folder" lists the same), nothing for others. The installation runs it on the work folder as
# its last step, and so does an update, so the modes are the same after either. The
# installation's run folder /run/vestral (the programs' instance marks) is made now and,
# through a tmpfiles.d entry, at every boot. Under a test root (VESTRAL_ROOT) the same modes,
# the entry and the run folder are made under that root; no group or user is created there,
# and the group is VESTRAL_GROUP's (none when it is not set).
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
# lies elsewhere.
gid=
if [ $owngroup = 1 ]; then gid=$(getent group "$group" | cut -d: -f3); fi
case $(basename "$dir") in Server|Client|Data|Log|Firebird_5_0) rel=$(basename "$dir") ;; *) rel= ;; esac
perl -e 'use strict; use Fcntl; use Fcntl ":mode";
  my ($top, $gid, $rel) = @ARGV;
  # The installation'"'"'s modes, by the path in the work folder: the first row that matches
  # gives a folder'"'"'s mode, a file'"'"'s and a program'"'"'s (a file with an execute bit); none is
  # left as it is. "stay": its content is not walked. A folder the group writes that holds a
  # program is sticky too, so that no member replaces a file that is not its own.
  my @modes = (
    # path                                          folder  file   program
    ["",                                            02750],
    ["Firebird_5_0/lock",                           02770, undef, undef, "stay"],  # the engine writes it
    ["Firebird_5_0(/intl)?(/[^/]+)?",               02750, 0640,  0750],   # the engine root: root changes it
    ["(Server|Client)",                             03770, undef, undef],  # the programs: sticky
    ["Client/ccnfg|Server/(ccnfg|ID_FP\\.dat|LINK_GREETINGS\\.dat|HW_EVNTS_KEPT\\.dat(\\.bad)?)",
                                                    undef, 0660,  0660],   # what the members save there
    ["(Server|Client)/.+",                          02750, 0640,  0750],   # the programs and their files
    ["Data/DB/SYSDBA\\.password|Data/ver\\.dat",    undef, 0640,  0640],   # the group only reads them
    ["(Data|Log)(/.+)?",                            02770, 0660,  0750],   # what the group writes
  );
  sub row { my ($p) = @_; for my $r (@modes) { return $r if $p =~ /\A(?:$r->[0])\z/ } return undef }
  sub rights {
    my ($f, $dir, $path, $holdsProgram) = @_;
    my @st = stat($f) or die "$path: $!\n";
    my $r = row($path) or return;
    # A password file of another owner was put there by a member: it does not get the rights
    # of the installation one (the engine scripts and the programs refuse it).
    return if !$dir && $path eq "Data/DB/SYSDBA.password" && $st[4] != $>;
    my $m = $dir ? $r->[1] : ($st[2] & 0111) ? $r->[3] : $r->[2];
    return unless defined $m;
    $m |= 01000 if $dir && $holdsProgram && ($m & 020);
    if ($gid ne "") { chown(-1, $gid, $f) or die "$path: $!\n" }
    chmod($m, $f) or die "$path: $!\n";
  }
  # The folder open as $d (the current folder), at $path in the work folder: its content, then
  # itself.
  sub walk {
    my ($d, $path) = @_;
    my $r = row($path);
    my $holdsProgram = 0;
    if (!$r || !defined $r->[4]) {
      chdir($d) or die "$path: $!\n";
      opendir(my $l, ".") or die "$path: $!\n";
      my @names = grep { $_ ne "." && $_ ne ".." } readdir $l;
      closedir $l;
      for my $n (@names) {
        my $p = $path eq "" ? $n : "$path/$n";
        sysopen(my $f, $n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or next;  # a link (or gone)
        my @st = stat($f) or next;
        if (S_ISDIR($st[2])) {
          walk($f, $p);
          chdir($d) or die "$path: $!\n";
        } elsif (S_ISREG($st[2]) && $st[3] == 1) {
          $holdsProgram ||= ($st[2] & 0111) != 0;
          rights($f, 0, $p, 0);
        }
      }
    }
    rights($d, 1, $path, $holdsProgram);
  }
  sysopen(my $t, $top, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) or die "$top: not a folder of its own: $!\n";
  walk($t, $rel);' "$dir" "$gid" "$rel" || exit 1
exit 0
