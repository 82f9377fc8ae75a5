# install_missing PROBE=PACKAGE...: install, with apt-get, the Debian
# package of each probe that finds nothing.  A probe is a command looked
# up on PATH (cmake), a file (/usr/include/gtest/gtest.h) or a module of
# /usr/bin/python3 (py:pytest).  Sourced by the scripts in this directory.
#
# When it cannot install (not root, no reachable package source), it says
# in one line what is missing and the command to run as root, and exits.

present() {
  case $1 in
    /*) [ -e "$1" ] ;;
    py:*) /usr/bin/python3 -c "import ${1#py:}" >/dev/null 2>&1 ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}

# The packages, each after a blank, of the PROBE=PACKAGE arguments whose
# probe finds nothing.
missing_packages() {
  for need in "$@"; do
    present "${need%=*}" || printf ' %s' "${need##*=}"
  done
}

install_missing() {
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: missing$missing; install them as root with:" \
         "$(install_command "$missing")" >&2
    exit 1
  fi
  # Scripts run at the same time (CI runs its emulated passes so) install
  # one after the other, each holding a lock on the package database's
  # directory: apt-get stops at once where another holds its own locks.
  # What another installed meanwhile is not installed again.
  {
    flock 9
    missing=$(missing_packages "$@")
    [ -z "$missing" ] || apt_install "$missing"
  } 9</var/lib/dpkg
}

# install_command " PACKAGE...": the command that installs the packages.
install_command() {
  echo "apt-get update && apt-get install -y --no-install-recommends$1"
}

# apt_install " PACKAGE...": install the packages with apt-get, whose
# output goes to a file, named only when it failed.  A daemon that a
# package starts does not inherit install_missing's lock.
apt_install() {
  echo "$0: installing$1" >&2
  log=$(mktemp)
  if ! { apt-get update -q &&
         DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
           --no-install-recommends $1; } </dev/null >"$log" 2>&1 9<&-; then
    echo "$0: could not install$1 (apt-get's output is in $log);" \
         "once the package sources are reachable, run as root:" \
         "$(install_command "$1")" >&2
    exit 1
  fi
  rm -f "$log"
}

# What the build and the tests need, as PROBE=PACKAGE: a command, a file
# or a python3 module (py:NAME), and the Debian package that provides it;
# and the further needs given as arguments.  For scripts/check and
# scripts/cross.
install_test_needs() {
  install_missing \
    cmake=cmake \
    ninja=ninja-build \
    g++=g++ \
    /usr/include/gtest/gtest.h=libgtest-dev \
    /usr/bin/python3=python3 \
    py:pytest=python3-pytest \
    py:hypothesis=python3-hypothesis \
    msgfmt=gettext \
    /usr/share/i18n/charmaps/GB18030.gz=locales \
    /usr/sbin/logrotate=logrotate \
    setpriv=util-linux \
    groff=groff \
    mandoc=mandoc \
    zsh=zsh \
    /usr/share/bash-completion/bash_completion=bash-completion \
    readelf=binutils \
    dpkg-buildpackage=dpkg-dev \
    /usr/share/build-essential/list=build-essential \
    dh=debhelper \
    lintian=lintian \
    strace=strace \
    valgrind=valgrind \
    "$@"
}
