# The parts of the project without Qt, for a cross build: the text rules, the CAD core with the
# platform's transport and window system, and their tests (tests/windows for Windows).
set(ORDANEX_QT_FREE ON)
set(CMAKE_AUTOMOC OFF)

if(WIN32 AND CMAKE_HOST_UNIX AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()

enable_testing()
add_subdirectory(src/text)
add_subdirectory(src/cad)
if(WIN32)
  add_subdirectory(tests/windows)
  # The COM stand-in of the CAD application hosts the drawing server's model.
  add_subdirectory(tools/drawserver/model)
  add_subdirectory(tools/drawserver/com)
  add_subdirectory(tests/comserver)
endif()
