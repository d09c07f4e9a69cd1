#!/usr/bin/env bash
# The compiler launcher of bm_syntax_only (cmake/BrindleTargets.cmake): runs
# the compile command it is given with -fsyntax-only in place of -c, so that
# the compiler reports every warning of its front end (template
# instantiations included) without making code, and then leaves an empty
# object file where the command names one, so that the build finds its
# output and compiles the file again only when it or a header changes (the
# dependency file is written as usual).
set -euo pipefail
args=()
out=""
while (($#)); do
  case "$1" in
    -c) args+=(-fsyntax-only) ;;
    -o)
      out="$2"
      args+=("$1" "$2")
      shift
      ;;
    *) args+=("$1") ;;
  esac
  shift
done
"${args[@]}"
if [[ -n "$out" ]]; then : >"$out"; fi
