// The source that the standard library's precompiled header is made with
// (the target bm_standard_header of cmake/BrindleTargets.cmake): the
// each-file check of the library sources reuses it.
