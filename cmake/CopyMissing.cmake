# Copies each file of SOURCE_DIR into DEST_DIR unless DEST_DIR already has it, so that an
# operator's changes to the application folder survive a rebuild.
file(GLOB files "${SOURCE_DIR}/*")
file(MAKE_DIRECTORY "${DEST_DIR}")
foreach(f ${files})
  get_filename_component(name "${f}" NAME)
  if(NOT IS_DIRECTORY "${f}" AND NOT EXISTS "${DEST_DIR}/${name}")
    file(COPY "${f}" DESTINATION "${DEST_DIR}")
  endif()
endforeach()
