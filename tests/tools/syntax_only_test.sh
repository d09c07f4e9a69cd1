#!/usr/bin/env bash
# tools/syntax_only.sh, the compiler launcher of the sources the GCC build
# only checks: a warning made an error fails the compile, template
# instantiations are checked, the dependency file is written and an empty
# object file is left; a clean source passes. The first argument is the
# source tree, the second the C++ compiler.
set -euo pipefail
src="$1"
cxx="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

launch() {
  "$src/tools/syntax_only.sh" "$cxx" -std=c++20 -Wall -Wextra -Werror -MD -MT "$work/$1.o" -MF "$work/$1.o.d" \
    -o "$work/$1.o" -c "$work/$1.cpp" 2>"$work/$1.err"
}

cat >"$work/clean.cpp" <<'END'
#include <vector>
int Size() { return static_cast<int>(std::vector<int>(3).size()); }
END
launch clean || fail "a clean source failed: $(cat "$work/clean.err")"
[[ -f "$work/clean.o" && ! -s "$work/clean.o" ]] || fail "no empty object file was left"
grep -q 'vector' "$work/clean.o.d" || fail "the dependency file does not name the headers"

cat >"$work/unused.cpp" <<'END'
int Answer() {
    int unused = 1;
    return 42;
}
END
if launch unused; then fail "an unused variable passed"; fi
grep -q 'unused' "$work/unused.err" || fail "the warning was not reported: $(cat "$work/unused.err")"

cat >"$work/instantiated.cpp" <<'END'
template <typename T>
int Member(T t) { return t.missing(); }
int Use() { return Member(3); }
END
if launch instantiated; then fail "an error in a template instantiation passed"; fi
echo "syntax_only: all cases passed"
