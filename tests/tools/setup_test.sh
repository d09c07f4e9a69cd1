#!/usr/bin/env bash
# tools/setup.sh fetching the Lua source on machines with and without a
# Debian package source, against a scratch apt folder and stand-ins for
# dpkg-query, apt-get and sudo (nothing is installed or fetched). The first
# argument is the source tree.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A copy of the tools without .deps/, so that setup.sh goes for the source.
mkdir -p "$work/root/tools" "$work/bin"
cp "$src/tools/setup.sh" "$src/tools/debian-packages.txt" "$work/root/tools/"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
printf 'install ok installed'
END
# apt-get: logs its call; while the file "locked" holds a number above 0 it
# counts it down and fails as apt does when another process holds its lock;
# with the file "broken" it fails otherwise.
cat >"$work/bin/apt-get" <<END
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
if [ -s "$work/locked" ] && [ "\$(cat "$work/locked")" -gt 0 ]; then
  echo \$((\$(cat "$work/locked") - 1)) >"$work/locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [ -e "$work/broken" ]; then
  echo "E: The repository does not have a Release file." >&2
  exit 100
fi
END
cat >"$work/bin/sudo" <<'END'
#!/bin/sh
exec "$@"
END
chmod +x "$work/bin/"*

run_setup() {
  rm -f "$work/calls"
  BM_APT_DIR="$work/apt" BM_APT_LOCK_POLL=0 BM_APT_LOCK_WAIT=5 PATH="$work/bin:$PATH" \
    "$work/root/tools/setup.sh" "$@" >"$work/out" 2>"$work/err"
}

# No Debian entry at all: a clear stop, no entry written, nothing fetched.
mkdir -p "$work/apt/sources.list.d"
: >"$work/apt/sources.list"
if run_setup; then fail "setup.sh went on without a Debian package source"; fi
grep -q "add a source entry for your Debian mirror" "$work/err" || fail "no message saying what to add: $(cat "$work/err")"
[[ -z "$(ls -A "$work/apt/sources.list.d")" ]] || fail "an entry was written: $(cat "$work/apt/sources.list.d/"*)"
[[ ! -e "$work/calls" ]] || fail "apt-get ran: $(cat "$work/calls")"

# A deb822 entry: mirrored as a source entry with its own mirror, suite and key.
cat >"$work/apt/sources.list.d/debian.sources" <<'END'
Types: deb
URIs: http://mirror.invalid/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/mirror.gpg
END
run_setup || true  # the stand-in apt-get fetches nothing
entry="$work/apt/sources.list.d/brindle-deb-src.sources"
[[ -f "$entry" ]] || fail "no source entry written"
expected="$(printf 'Types: deb-src\nURIs: http://mirror.invalid/debian\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/mirror.gpg')"
[[ "$(cat "$entry")" == "$expected" ]] || fail "unexpected entry: $(cat "$entry")"
grep -q "apt-get source" "$work/calls" || fail "the source package was not asked for"

# A one-line entry without a key.
rm -f "$work/apt/sources.list.d/"*
echo "deb http://mirror.invalid/debian bookworm main" >"$work/apt/sources.list"
run_setup || true
expected="$(printf 'Types: deb-src\nURIs: http://mirror.invalid/debian\nSuites: bookworm\nComponents: main')"
[[ "$(cat "$entry")" == "$expected" ]] || fail "unexpected entry: $(cat "$entry")"
grep -q "apt-get source" "$work/calls" || fail "the source package was not asked for: $(cat "$work/err")"
# The package manager's lock held by another process: setup waits (here
# without pausing) and goes on once it is free. The Lua source is in place
# from here on.
mkdir -p "$work/root/.deps/lua5.1/src"
touch "$work/root/.deps/lua5.1/src/lapi.c"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
[ "$3" = "bm-missing-package" ] && exit 1
printf 'install ok installed'
END
echo 2 >"$work/locked"
run_setup bm-missing-package || fail "setup.sh stopped at a held lock: $(cat "$work/err")"
[[ "$(grep -c "apt-get .*update" "$work/calls")" == 3 ]] || fail "update not tried again: $(cat "$work/calls")"
grep -q "apt-get .*install .*bm-missing-package" "$work/calls" || fail "nothing installed: $(cat "$work/calls")"
grep -q "DPkg::Lock::Timeout" "$work/calls" || fail "apt does not wait for the dpkg lock: $(cat "$work/calls")"
[[ "$(grep -c "waiting for it" "$work/err")" == 1 ]] || fail "no single waiting line: $(cat "$work/err")"
# A lock that is never freed: setup gives up after its wait, saying why.
echo 100 >"$work/locked"
if run_setup bm-missing-package; then fail "setup.sh went on without the lock"; fi
grep -q "lock was still held" "$work/err" || fail "no message about the lock: $(cat "$work/err")"
[[ "$(grep -c "apt-get" "$work/calls")" == 6 ]] || fail "not one first try and five more: $(cat "$work/calls")"
# Any other failure ends setup at once.
rm -f "$work/locked"
touch "$work/broken"
if run_setup bm-missing-package; then fail "setup.sh went on after apt-get failed"; fi
[[ "$(grep -c "apt-get" "$work/calls")" == 1 ]] || fail "a failure other than the lock was tried again: $(cat "$work/calls")"
grep -q "Release file" "$work/err" || fail "apt-get's message was not shown: $(cat "$work/err")"
echo "setup.sh: all cases pass"
