# Sourced by the build tools: the settings every build of the tree shares.
#   BM_JOBS   parallel compile and test jobs (default: every core this
#             process may use)
#   BM_UNITY  0 builds each source file on its own; otherwise the libraries
#             and test executables are built in unity batches (CMake option
#             BM_UNITY), which roughly halves a clean build
#   BM_EACH_FILE  1 (CI sets it) makes the clang build (tools/clang_build.sh)
#             also check every library source on its own, with clang's front
#             end only (CMake option BM_EACH_FILE_CHECK): a file that leans on
#             a header or declaration of another file of its unity batch fails
#             there; about 6 minutes of processor time on a fresh build
bm_jobs="${BM_JOBS:-$(nproc)}"
case "${BM_UNITY:-1}" in
  0 | OFF | off | no | NO) bm_unity=OFF ;;
  *) bm_unity=ON ;;
esac

# bm_compiler_folder <build folder> <compiler regex>: CMake cannot change the
# compiler of a configured build folder, so one that an earlier version of
# the tools configured with another compiler (its CMAKE_CXX_COMPILER not
# ending in the given name, e.g. 'clang\+\+') is removed and starts afresh.
bm_compiler_folder() {
  if [[ -f "$1/CMakeCache.txt" ]] && ! grep -Eq "^CMAKE_CXX_COMPILER:[A-Z]*=(.*/)?$2\$" "$1/CMakeCache.txt"; then
    echo "build: $1 was configured with another compiler; starting it afresh" >&2
    rm -rf "$1"
  fi
}
case "${BM_EACH_FILE:-0}" in
  1 | ON | on | yes | YES) bm_each_file=ON ;;
  *) bm_each_file=OFF ;;
esac
