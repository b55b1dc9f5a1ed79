include_guard(GLOBAL)
# ordanex_qtcore_only(target): the target's own files fail to compile when they include a QtGui
# or QtWidgets header, also by its full name (<QtWidgets/QWidget>), which the Qt Core include
# folder would otherwise reach. Link Qt6::Core at most.
function(ordanex_qtcore_only target)
  target_include_directories(${target} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/qtcore-only)
endfunction()
