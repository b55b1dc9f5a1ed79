# 64-bit Windows with mingw-w64. Everything is linked statically, so that an executable runs
# without the compiler's runtime DLLs beside it (under Wine as on Windows).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORDANEX_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: its runtime has std::thread, std::mutex and std::this_thread.
set(CMAKE_C_COMPILER ${ORDANEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORDANEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORDANEX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORDANEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
