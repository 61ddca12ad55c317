# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64), the
# "posix" thread model. Used by the `windows` preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABRIVANT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABRIVANT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABRIVANT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TABRIVANT_MINGW_PREFIX}-windres)

# Headers and libraries of the target only; programs (the build's own tools) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TABRIVANT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs under test run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
