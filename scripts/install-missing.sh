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

install_missing() {
  missing=
  for need in "$@"; do
    present "${need%=*}" || missing="$missing ${need##*=}"
  done
  [ -n "$missing" ] || return 0
  install="apt-get update && apt-get install -y --no-install-recommends$missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: missing$missing; install them as root with: $install" >&2
    exit 1
  fi
  echo "$0: installing$missing" >&2
  # apt-get's output goes to a file, named only when it failed.
  log=$(mktemp)
  if ! { apt-get update -q &&
         DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
           --no-install-recommends $missing; } </dev/null >"$log" 2>&1; then
    echo "$0: could not install$missing (apt-get's output is in $log);" \
         "once the package sources are reachable, run as root: $install" >&2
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
