#!/usr/bin/env bash
# Tries one of the README's commands on a fresh Debian 13 or 12: bootstraps it with
# debootstrap into a temporary folder, copies the committed tree in, and runs
# `bash tools/setup.sh test` (or `run`) there in a chroot as root, as CI runs it (no
# display, nothing on standard input). Prints the result and the time, and always unmounts
# and removes the folder, also on Ctrl-C. Not part of CI; needs root, debootstrap and a few
# GB of disk.
#   tools/fresh_debian.sh [--release 13|12] [--updated|--bare] [test|run|package] [PARENT]
# --release: Debian 13 "trixie" (the default, today's stable release) or Debian 12
#   "bookworm". Either kind is Debian as `debootstrap --variant=minbase RELEASE` makes it.
# --updated (the default): with the release's -updates and -security suites, as an
#   installed machine has them. --bare: with the release's suite alone (the packages of
#   its last point release, no security updates).
# test: the whole test suite. run: the set-up for watching, which builds the demo and its
#   data and then starts it: in the chroot it has no display, so it passes when the demo
#   has come that far and says so. package: `bash tools/setup.sh package` (the .deb and
#   lintian's word on it), then the .deb installed with apt into a second copy of the fresh
#   system, as a user installs it (what it brings in, without and with Recommends), and
#   the installed capture tool's digests of the whole show.
# The temporary folder goes below PARENT (default /var/tmp). MIRROR overrides the Debian
# mirror, which is otherwise the one this machine's apt uses.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

usage() { echo "usage: tools/fresh_debian.sh [--release 13|12] [--updated|--bare] [test|run|package] [PARENT]" >&2; exit 2; }
release=13
kind=updated
command=test
parent=/var/tmp
while [ $# -gt 0 ]; do
  case "$1" in
    --release)
      [ $# -ge 2 ] || usage
      release=$2
      shift ;;
    --bare) kind=bare ;;
    --updated) kind=updated ;;
    test|run|package) command=$1 ;;
    -*) usage ;;
    *) parent=$1 ;;
  esac
  shift
done

case "$release" in
  13) suite=trixie ;;
  12) suite=bookworm ;;
  *) echo "fresh_debian: --release 13 or 12" >&2; exit 2 ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "fresh_debian: run as root (debootstrap, mount and chroot need it)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh_debian: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
mkdir -p "$parent"

# The machine's own mirrors: the first URIs of its sources for debian and debian-security.
apt_uri() {
  local suffix=$1
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk -v s="$suffix" '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ "/" s "/?$") { print $i; exit } }'
}
mirror=${MIRROR:-$(apt_uri debian)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(apt_uri debian-security)
security=${security:-http://deb.debian.org/debian-security}

root=$(mktemp -d "$parent/fresh-debian.XXXXXX")
target=$root/chroot
clean=$root/clean   # package: the fresh system again, for the install

# Ends what still runs inside the chroot (a left-over Xvfb or browser keeps the mounts
# busy), unmounts in reverse order, and removes the folder only when nothing is mounted
# below it any more: a removal through a bind mount of /dev would reach the host's /dev.
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  local pids=() p
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/root" 2>/dev/null)" in "$target" | "$clean") pids+=("${p#/proc/}") ;; esac
  done
  if [ ${#pids[@]} -gt 0 ]; then
    kill "${pids[@]}" 2>/dev/null
    sleep 2
    kill -9 "${pids[@]}" 2>/dev/null
  fi
  # Everything mounted below the chroot, deepest first: ours, and what an interrupted
  # debootstrap left.
  local m
  awk -v t="$root" 'index($2, t "/") == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r m; do
      umount "$m" 2>/dev/null || umount -l "$m"
    done
  if grep -q " $root[/ ]" /proc/self/mounts; then
    echo "fresh_debian: something is still mounted below $root; left it there" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_in() {   # mount_in ROOT DIR ARGS...: mounts ARGS on DIR inside the system at ROOT
  local dir=$1/$2
  shift 2
  mount "$@" "$dir"
}

start=$SECONDS
if [ -n "$(git status --porcelain)" ]; then
  echo "fresh_debian: the work tree has uncommitted changes; only the committed tree goes in"
fi
echo "fresh_debian: bootstrapping Debian $release ($kind) from $mirror into $target"
debootstrap --variant=minbase "$suite" "$target" "$mirror" >"$root/debootstrap.log" 2>&1 || {
  tail -n 20 "$root/debootstrap.log" >&2
  echo "fresh_debian: debootstrap failed" >&2
  exit 1
}
echo "fresh_debian: bootstrapped in $((SECONDS - start)) s"

# The machine's network set-up: its resolver, its mirrors (bare: the release alone;
# updated: with the updates and the security updates a normal installation has), its apt
# settings for fetching (Acquire:: only), and its local certificate authorities (the
# chroot's ca-certificates adds them when setup.sh installs it).
cp /etc/resolv.conf "$target/etc/resolv.conf"
rm -f "$target/etc/apt/sources.list"
if [ "$kind" = bare ]; then
  cat >"$target/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
else
  cat >"$target/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
for f in /etc/apt/apt.conf.d/*; do
  if [ -f "$f" ] && ! grep -vqE '^[[:space:]]*(Acquire::|//|$)' "$f"; then
    cp "$f" "$target/etc/apt/apt.conf.d/"
  fi
done
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$target/usr/local/share/ca-certificates"
  cp -r /usr/local/share/ca-certificates/. "$target/usr/local/share/ca-certificates/"
fi
# A chroot has no init: packages must not try to start services in it.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"

if [ "$command" = package ]; then
  cp -a --one-file-system "$target" "$clean"
fi

mkdir -p "$target/root/quendal"
git archive HEAD | tar -x -C "$target/root/quendal"

# The chroot's root a mount point of its own, as / is on a real machine: otherwise
# unshare -m, which the output tests use for their private mounts, cannot make the root
# private ("cannot change root filesystem propagation"). Private, so that nothing mounted
# inside reaches the host.
mount --bind "$target" "$target"
mount --make-private "$target"
mount_in "$target" proc -t proc proc
mount_in "$target" sys -t sysfs -o ro sysfs
mount_in "$target" dev --bind /dev
mount_in "$target" dev/pts --bind /dev/pts
mount_in "$target" dev/shm -t tmpfs -o mode=1777 tmpfs

# A CI run's environment: no display, no terminal, CI=true; the machine's proxy and
# certificate settings where it has them.
env_vars=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
          LANG=C.UTF-8 CI=true)
for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY NODE_EXTRA_CA_CERTS; do
  if [ -n "${!v:-}" ]; then env_vars+=("$v=${!v}"); fi
done

echo "fresh_debian: running bash tools/setup.sh $command in the chroot"
test_start=$SECONDS
# In the background and waited for, so that a stop signal to this script is taken at once
# (the clean-up ends what runs in the chroot).
set +e
{
  chroot "$target" /usr/bin/env -i "${env_vars[@]}" \
    /bin/bash -c "cd /root/quendal && bash tools/setup.sh $command" </dev/null 2>&1
  echo $? >"$root/status"
} | tee "$root/setup.log" &
wait $!
result=$(cat "$root/status" 2>/dev/null || echo 1)
set -e
elapsed=$((SECONDS - test_start))
# The set-up for watching ends where the demo opens its window: here, with no display,
# the demo says so in one line and exits with status 1.
if [ "$command" = run ]; then
  if [ $result -eq 1 ] && tail -n 1 "$root/setup.log" | grep -q 'no display to open'; then
    result=0
  elif [ $result -eq 0 ]; then
    result=1
  fi
fi
# The .deb into the second fresh system, as a user installs it: first what it would bring
# in without Recommends (apt asked, and told no), then installed with them.
if [ "$command" = package ] && [ $result -eq 0 ]; then
  set +e
  {
    deb=$(cd "$target/root/quendal" && ls build/packages/quendal_*.deb) &&
      cp "$target/root/quendal/$deb" "$clean/root/" &&
      mount_in "$clean" proc -t proc proc &&
      mount_in "$clean" dev --bind /dev &&
      mount_in "$clean" dev/pts --bind /dev/pts &&
      chroot "$clean" /usr/bin/env -i "${env_vars[@]}" DEBIAN_FRONTEND=noninteractive /bin/bash -c "
        set -e
        cd /root
        apt-get update -qq
        echo 'fresh_debian: apt-get install --no-install-recommends ./${deb##*/} would:'
        apt-get install --no-install-recommends --assume-no ./${deb##*/} | grep -E 'newly installed|After this operation' || true
        echo 'fresh_debian: apt-get install ./${deb##*/}:'
        apt-get install -y ./${deb##*/} >apt.log 2>&1 || { cat apt.log; exit 1; }
        grep -E 'newly installed|After this operation' apt.log || true
        echo 'fresh_debian: quendal-capture --hash, installed:'
        quendal-capture --hash
      " </dev/null 2>&1
    echo $? >"$root/status"
  } | tee "$root/install.log"
  result=$(cat "$root/status" 2>/dev/null || echo 1)
  set -e
fi
took="$((elapsed / 60)) min $((elapsed % 60)) s (with the bootstrap $(((SECONDS - start) / 60)) min)"
if [ $result -eq 0 ]; then
  echo "fresh_debian: PASSED on Debian $release ($kind): bash tools/setup.sh $command in $took"
else
  echo "fresh_debian: FAILED with status $result on Debian $release ($kind): bash tools/setup.sh $command after $took"
fi
exit $result
