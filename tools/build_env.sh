# Sourced by the build tools: the settings every build of the tree shares.
#   BM_JOBS   parallel compile and test jobs (default: every core this
#             process may use)
#   BM_UNITY  0 builds each source file on its own; otherwise the libraries
#             and test executables are built in unity batches (CMake option
#             BM_UNITY), which roughly halves a clean build
bm_jobs="${BM_JOBS:-$(nproc)}"
case "${BM_UNITY:-1}" in
  0 | OFF | off | no | NO) bm_unity=OFF ;;
  *) bm_unity=ON ;;
esac
