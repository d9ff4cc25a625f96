# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
# The posix thread model is the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROAMSYNC_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROAMSYNC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROAMSYNC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ROAMSYNC_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW sysroot only, never from the Linux host;
# programs run during the build (none today) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ROAMSYNC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
