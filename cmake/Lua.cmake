# Lua 5.1 built from Debian's lua5.1 source package (fetched into .deps/ by
# tools/setup.sh) as the static library bm_lua51, with lua_Number switched
# from double to float. The sources are copied into the build tree and
# patched there: luaconf.h below, the other files by the patch files of
# cmake/lua/ (applied in name order with patch -p1); the fetched tree stays
# untouched and nothing of Lua but the patches is committed.

set(BM_LUA_SOURCE_DIR ${CMAKE_SOURCE_DIR}/.deps/lua5.1/src)
set(BM_LUA_BUILD_DIR ${CMAKE_BINARY_DIR}/lua5.1)

if(NOT EXISTS ${BM_LUA_SOURCE_DIR}/lapi.c)
  message(FATAL_ERROR "Lua 5.1 sources are missing in ${BM_LUA_SOURCE_DIR}: run tools/setup.sh")
endif()

set(BM_LUA_CORE lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring
  ltable ltm lundump lvm lzio)
set(BM_LUA_LIBS lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit)
set(BM_LUA_HEADERS lapi.h lauxlib.h lcode.h ldebug.h ldo.h lfunc.h lgc.h llex.h llimits.h lmem.h lobject.h
  lopcodes.h lparser.h lstate.h lstring.h ltable.h ltm.h lua.h lualib.h lundump.h lvm.h lzio.h)

# bm_lua_patch(<variable> <old text> <new text>): replaces a text that must
# occur in the source, so that a changed source package stops the build
# instead of silently keeping double numbers.
function(bm_lua_patch var old new)
  string(FIND "${${var}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Lua.cmake: the text to patch was not found: ${old}")
  endif()
  string(REPLACE "${old}" "${new}" result "${${var}}")
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# Writes a file only when its contents change, so that a new configure run
# rebuilds nothing.
function(bm_lua_write path contents)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL contents)
      return()
    endif()
  endif()
  file(WRITE ${path} "${contents}")
endfunction()

# --- The patch files ----------------------------------------------------------
# Each names the files it changes as "+++ b/<file>". The pristine files are
# copied into a scratch folder, every patch is applied there in order, and
# the results are written into the build tree (only when they change).
file(GLOB bm_lua_patches ${CMAKE_SOURCE_DIR}/cmake/lua/*.patch)
list(SORT bm_lua_patches)
set(bm_lua_patched)
foreach(patch IN LISTS bm_lua_patches)
  file(STRINGS ${patch} targets REGEX "^\\+\\+\\+ b/")
  foreach(line IN LISTS targets)
    string(REGEX REPLACE "^\\+\\+\\+ b/([^ \t]+).*" "\\1" name "${line}")
    list(APPEND bm_lua_patched ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES bm_lua_patched)
find_program(BM_PATCH_PROGRAM patch REQUIRED)
set(bm_lua_scratch ${BM_LUA_BUILD_DIR}/patching)
file(REMOVE_RECURSE ${bm_lua_scratch})
file(MAKE_DIRECTORY ${bm_lua_scratch})
foreach(name IN LISTS bm_lua_patched)
  file(COPY ${BM_LUA_SOURCE_DIR}/${name} DESTINATION ${bm_lua_scratch})
endforeach()
foreach(patch IN LISTS bm_lua_patches)
  execute_process(COMMAND ${BM_PATCH_PROGRAM} -p1 --batch --forward --no-backup-if-mismatch --quiet
      --input ${patch}
    WORKING_DIRECTORY ${bm_lua_scratch} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Lua.cmake: ${patch} does not apply to ${BM_LUA_SOURCE_DIR}:\n${out}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bm_lua_patches})

set(bm_lua_sources)
foreach(name IN LISTS BM_LUA_CORE BM_LUA_LIBS)
  list(APPEND bm_lua_sources ${BM_LUA_BUILD_DIR}/${name}.c)
  set(target ${BM_LUA_BUILD_DIR}/${name}.c)
  if(NOT "${name}.c" IN_LIST bm_lua_patched)
    configure_file(${BM_LUA_SOURCE_DIR}/${name}.c ${target} COPYONLY)
  endif()
endforeach()
foreach(name IN LISTS BM_LUA_HEADERS)
  if(NOT name IN_LIST bm_lua_patched)
    configure_file(${BM_LUA_SOURCE_DIR}/${name} ${BM_LUA_BUILD_DIR}/include/${name} COPYONLY)
  endif()
endforeach()
foreach(name IN LISTS bm_lua_patched)
  file(READ ${bm_lua_scratch}/${name} patched)
  if(name MATCHES "\\.h$")
    bm_lua_write(${BM_LUA_BUILD_DIR}/include/${name} "${patched}")
  else()
    bm_lua_write(${BM_LUA_BUILD_DIR}/${name} "${patched}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BM_LUA_SOURCE_DIR}/${name})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BM_LUA_SOURCE_DIR}/luaconf.h)

# --- luaconf.h: float numbers ------------------------------------------------
file(READ ${BM_LUA_SOURCE_DIR}/luaconf.h conf)
bm_lua_patch(conf "#define LUA_NUMBER_DOUBLE\n#define LUA_NUMBER\tdouble"
  "#define LUA_NUMBER_FLOAT\n#define LUA_NUMBER\tfloat")
# Variadic arguments promote float to double, so the "usual argument
# conversion" of a number stays double (lua_pushfstring reads it with va_arg).
bm_lua_patch(conf "#define LUAI_UACNUMBER\tdouble" "#define LUAI_UACNUMBER\tdouble  /* float promotes to double */")
bm_lua_patch(conf "#define LUA_NUMBER_SCAN\t\t\"%lf\"" "#define LUA_NUMBER_SCAN\t\t\"%f\"")
bm_lua_patch(conf "#define LUA_NUMBER_FMT\t\t\"%.14g\"" "#define LUA_NUMBER_FMT\t\t\"%.7g\"")
bm_lua_patch(conf "#define lua_str2number(s,p)\tstrtod((s), (p))" "#define lua_str2number(s,p)\tstrtof((s), (p))")
# Arithmetic stays in single precision.
bm_lua_patch(conf "#define luai_nummod(a,b)\t((a) - floor((a)/(b))*(b))"
  "#define luai_nummod(a,b)\t((a) - floorf((a)/(b))*(b))")
bm_lua_patch(conf "#define luai_numpow(a,b)\t(pow(a,b))" "#define luai_numpow(a,b)\t(powf(a,b))")
# Number to integer conversions: a plain cast of a float that does not fit
# the integer type is undefined behaviour; these saturate instead (NaN gives 0).
bm_lua_patch(conf "#define lua_number2int(i,d)\t((i)=(int)(d))\n#define lua_number2integer(i,d)\t((i)=(lua_Integer)(d))"
  "static inline int luai_float2int (float d) {
  if (!(d == d)) return 0;
  if (d >= 2147483648.0f) return INT_MAX;
  if (d < -2147483648.0f) return INT_MIN;
  return (int)d;
}
static inline ptrdiff_t luai_float2integer (float d) {
  if (!(d == d)) return 0;
  if (d >= 9223372036854775808.0f) return PTRDIFF_MAX;
  if (d < -9223372036854775808.0f) return PTRDIFF_MIN;
  return (ptrdiff_t)d;
}
#define lua_number2int(i,d)\t((i)=luai_float2int(d))
#define lua_number2integer(i,d)\t((i)=luai_float2integer(d))")
bm_lua_patch(conf "#include <stddef.h>" "#include <stddef.h>\n#include <stdint.h>")
bm_lua_write(${BM_LUA_BUILD_DIR}/include/luaconf.h "${conf}")
# Debian's packaging generates this header for its module search paths.
bm_lua_write(${BM_LUA_BUILD_DIR}/include/lua5.1-deb-multiarch.h
  "#define DEB_HOST_MULTIARCH \"${CMAKE_LIBRARY_ARCHITECTURE}\"\n")

add_library(bm_lua51 STATIC ${bm_lua_sources})
add_library(bm::lua51 ALIAS bm_lua51)
set_target_properties(bm_lua51 PROPERTIES LINKER_LANGUAGE C C_STANDARD 99 C_EXTENSIONS OFF)
# Third-party code: its warnings are not ours to fix.
target_compile_options(bm_lua51 PRIVATE -w -ffp-contract=off)
bm_fuzz_coverage(bm_lua51)
# POSIX only for mkstemp and popen; no dynamic loading of C modules.
target_compile_definitions(bm_lua51 PRIVATE LUA_USE_POSIX _POSIX_C_SOURCE=200809L)
target_include_directories(bm_lua51 SYSTEM PUBLIC ${BM_LUA_BUILD_DIR}/include)
target_include_directories(bm_lua51 PRIVATE ${BM_LUA_BUILD_DIR}/include)
target_link_libraries(bm_lua51 PUBLIC m)
