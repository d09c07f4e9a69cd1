#!/usr/bin/env bash
# Installs every dependency of the project from Debian's packages and fetches
# the Lua 5.1 source package into .deps/. Idempotent: prints nothing and
# changes nothing when all is in place. Packages named as arguments are
# installed as well (tools/bench.sh adds the physics comparison's).
#
# When another process holds the package manager's lock (an unattended
# upgrade, a second setup), setup waits for it: up to BM_APT_LOCK_WAIT
# seconds in all (default 1800), looking again every BM_APT_LOCK_POLL
# seconds (default 5; 0 looks again at once and counts as one second, which
# the setup test uses).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

lock_wait="${BM_APT_LOCK_WAIT:-1800}"
lock_poll="${BM_APT_LOCK_POLL:-5}"
lock_waited=0
# apt-get as root, waiting while another process holds the lock: apt waits
# for the dpkg lock itself (DPkg::Lock::Timeout), and a run that still stops
# on a lock (the package lists' lock, which it does not wait for) is tried
# again after a pause. Any other failure ends setup at once.
apt_get() {
  local errors told=0 status
  errors="$(mktemp)"
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors" ||
      status=$?
    if ((status == 0)); then
      cat "$errors" >&2
      rm -f "$errors"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$errors" ||
      ((lock_waited >= lock_wait)); then
      cat "$errors" >&2
      rm -f "$errors"
      if ((lock_waited >= lock_wait)) && ((lock_waited > 0)); then
        echo "setup: the package manager's lock was still held after ${lock_waited} s" >&2
      fi
      return "$status"
    fi
    if ((told == 0)); then
      echo "setup: another process holds the package manager's lock; waiting for it" >&2
      told=1
    fi
    sleep "$lock_poll"
    lock_waited=$((lock_waited + (lock_poll > 0 ? lock_poll : 1)))
  done
}

# --- Debian packages -------------------------------------------------------
mapfile -t wanted < <(grep -v '^\s*#' "$root/tools/debian-packages.txt" | awk 'NF {print $1}')
wanted+=("$@")
missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- Lua 5.1 source ----------------------------------------------------------
# Lua is built from Debian's source package with a float lua_Number (see
# cmake/Lua.cmake); nothing of it is committed to the repository.
lua_dir="$root/.deps/lua5.1"
if [[ ! -f "$lua_dir/src/lapi.c" ]]; then
  echo "setup: fetching Debian's lua5.1 source package"
  # BM_APT_DIR names another apt configuration folder (the setup test uses it).
  apt_dir="${BM_APT_DIR:-/etc/apt}"
  src_list="$apt_dir/sources.list.d/brindle-deb-src.sources"
  if ! grep -rqs '^Types:.*deb-src' "$apt_dir/sources.list.d/" && ! grep -qs '^deb-src' "$apt_dir/sources.list"; then
    # Mirror the machine's own Debian entry as a source entry.
    uri="$(awk '/^URIs:/ {print $2; exit}' "$apt_dir/sources.list.d/debian.sources" 2>/dev/null || true)"
    suite="$(awk '/^Suites:/ {print $2; exit}' "$apt_dir/sources.list.d/debian.sources" 2>/dev/null || true)"
    key="$(awk '/^Signed-By:/ {print $2; exit}' "$apt_dir/sources.list.d/debian.sources" 2>/dev/null || true)"
    if [[ -z "$uri" ]]; then
      uri="$(awk '$1 == "deb" {print $2; exit}' "$apt_dir/sources.list" 2>/dev/null || true)"
      suite="$(awk '$1 == "deb" {print $3; exit}' "$apt_dir/sources.list" 2>/dev/null || true)"
    fi
    if [[ -z "$uri" || -z "$suite" ]]; then
      {
        echo "setup: no Debian package source to fetch the lua5.1 source package from."
        echo "setup: neither $apt_dir/sources.list.d/debian.sources nor $apt_dir/sources.list names one."
        echo "setup: add a source entry for your Debian mirror, for example in"
        echo "setup: $apt_dir/sources.list.d/debian.sources with the lines"
        echo "setup:   Types: deb deb-src"
        echo "setup:   URIs: <your Debian mirror>"
        echo "setup:   Suites: <your release, such as bookworm>"
        echo "setup:   Components: main"
        echo "setup: then run this again."
      } >&2
      exit 1
    fi
    {
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $suite"
      echo "Components: main"
      if [[ -n "$key" ]]; then echo "Signed-By: $key"; fi
    } | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    apt_get update -qq
  fi
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -qq lua5.1 >/dev/null 2>&1)
  extracted="$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'lua5.1-*' | head -n1)"
  if [[ -z "$extracted" || ! -f "$extracted/src/lapi.c" ]]; then
    echo "setup: could not fetch the lua5.1 source package" >&2
    exit 1
  fi
  rm -rf "$lua_dir"
  mkdir -p "$root/.deps"
  mv "$extracted" "$lua_dir"
fi
