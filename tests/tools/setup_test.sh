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
cat >"$work/bin/apt-get" <<END
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
END
cat >"$work/bin/sudo" <<'END'
#!/bin/sh
exec "$@"
END
chmod +x "$work/bin/"*

run_setup() {
  rm -f "$work/calls"
  BM_APT_DIR="$work/apt" PATH="$work/bin:$PATH" "$work/root/tools/setup.sh" >"$work/out" 2>"$work/err"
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
echo "setup.sh: all cases pass"
