// The source that the standard library's precompiled header is made with
// (the targets bm_standard_header and bm_fuzz_standard_header of
// cmake/BrindleTargets.cmake): the each-file check of the library sources
// and the fuzz targets of the clang build reuse it.
