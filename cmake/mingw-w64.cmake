# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads), for the core, the
# command-line tool and their tests; see "make test-windows" and scripts/windows-deps.sh.
# The libraries built for Windows (libjpeg-turbo, libpng, GoogleTest) are looked for in
# TOLVARIN_WINDOWS_DEPS, by default build-windows/deps beside this file's folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVARIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVARIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVARIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVARIN_MINGW_TRIPLE}-windres)

if(NOT TOLVARIN_WINDOWS_DEPS)
    if(DEFINED ENV{TOLVARIN_WINDOWS_DEPS})
        set(TOLVARIN_WINDOWS_DEPS $ENV{TOLVARIN_WINDOWS_DEPS})
    else()
        get_filename_component(TOLVARIN_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps ABSOLUTE)
    endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_WINDOWS_DEPS)

# Libraries and headers only from the Windows side; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVARIN_MINGW_TRIPLE} ${TOLVARIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${TOLVARIN_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Programs that stand alone: the C and C++ run-time libraries and the thread library linked in,
# so that Wine (or Windows) needs no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
