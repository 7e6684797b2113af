# Cross build for Windows x64 with Debian's mingw-w64 (POSIX threads variant,
# package g++-mingw-w64-x86-64-posix). Everything is linked statically, so a
# plug-in DLL or test program needs nothing beside Windows' own DLLs.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# KORVALDA_WINDOWS_PREFIX (optional) is a folder holding the static libraries
# built for this target (libpng, libjpeg, Expat: tools/build-windows.sh builds
# them); it is searched before the mingw-w64 system folder.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KORVALDA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVALDA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALDA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALDA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KORVALDA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVALDA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Tried by the try_compile checks too.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALDA_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVALDA_MINGW_TRIPLET})
if(KORVALDA_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${KORVALDA_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No runtime DLLs (libgcc_s_seh-1, libstdc++-6, libwinpthread-1) beside the
# plug-in: the GCC runtime and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the cross-built test programs (tools/wine-run.sh).
get_filename_component(_korvalda_toolchain_dir "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_korvalda_toolchain_dir}/../tools/wine-run.sh")
