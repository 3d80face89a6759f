# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads); see "make test-windows",
# scripts/windows-deps.sh and scripts/windows-qt.sh.
# The libraries built for Windows (libjpeg-turbo, libpng, GoogleTest) are looked for in
# TOLVARIN_WINDOWS_DEPS, by default build-windows/deps beside this file's folder. With
# TOLVARIN_WINDOWS_QT (the folder scripts/windows-qt.sh prints) the window program and its tests are
# built too, against that Qt, with the host's moc, rcc and uic.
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
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_WINDOWS_DEPS TOLVARIN_WINDOWS_QT)

# Libraries and headers only from the Windows side; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVARIN_MINGW_TRIPLE} ${TOLVARIN_WINDOWS_DEPS} ${TOLVARIN_WINDOWS_QT})
if(TOLVARIN_WINDOWS_QT)
    # Qt's build tools are the host's own, of the same version.
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE host_multiarch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${host_multiarch}/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${TOLVARIN_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Which C++ run-time the programs link is decided in the top CMakeLists.txt (static without Qt,
# the shared one of Qt's DLLs with it).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
