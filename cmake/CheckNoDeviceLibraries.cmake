# cmake -DEXECUTABLE=<file> -P CheckNoDeviceLibraries.cmake
# Fails when the executable loads SDL or OpenGL (the libraries of data and
# simulation code and their tests never do).
execute_process(COMMAND ldd ${EXECUTABLE} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "lib(SDL2|epoxy|GL|GLX|EGL|OpenGL)[^ \t\n]*" found "${libraries}")
if(found)
  message(FATAL_ERROR "${EXECUTABLE} loads ${found}; only backends, their tests and the program may")
endif()
