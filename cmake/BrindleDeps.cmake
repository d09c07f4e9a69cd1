# Third-party libraries, all from Debian's packages (tools/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample libswscale)

if(BM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(BM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/Lua.cmake)
  include(Lua)
endif()
