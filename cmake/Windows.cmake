# The Windows build with the Qt kit. Qt's DLLs link the compiler's runtime as DLLs, so our
# executables do the same: one runtime in the process, shipped beside the executable.
string(REPLACE "-static-libgcc" "" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
string(REPLACE "-static-libstdc++" "" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
string(REPLACE "-static" "" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")

get_filename_component(ORDANEX_QT_KIT "${Qt6_DIR}/../../.." ABSOLUTE)
# The compiler's runtime DLLs (posix threads).
find_file(ORDANEX_LIBSTDCXX_DLL libstdc++-6.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(ORDANEX_LIBGCC_DLL libgcc_s_seh-1.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(ORDANEX_WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ORDANEX_RUNTIME_DLLS ${ORDANEX_LIBSTDCXX_DLL} ${ORDANEX_LIBGCC_DLL} ${ORDANEX_WINPTHREAD_DLL})

# Under Wine, executables of the build tree find Qt's and the runtime's DLLs on WINEPATH;
# Qt finds its plugins beside its own DLLs.
if(CMAKE_HOST_UNIX)
  get_filename_component(_runtime_dir ${ORDANEX_LIBSTDCXX_DLL} DIRECTORY)
  get_filename_component(_pthread_dir ${ORDANEX_WINPTHREAD_DLL} DIRECTORY)
  set(ORDANEX_DLL_DIRS "${ORDANEX_QT_KIT}/bin:${_runtime_dir}:${_pthread_dir}")
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --dlls ${ORDANEX_DLL_DIRS}
        ${CMAKE_BINARY_DIR}/wineprefix)
  endif()
endif()
