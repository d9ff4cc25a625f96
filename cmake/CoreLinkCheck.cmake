# A link check for the Windows build of the core libraries alone (ROAMSYNC_CORE_ONLY): a DLL
# made of every object of the core libraries. A Windows DLL may not leave anything unresolved,
# so linking it fails when a platform file defines a function under another name than its
# header declares (a <windows.h> macro such as ReplaceFile -> ReplaceFileA renames both the
# definition and any use after the include) or calls a system function that is not there.
# Static libraries alone never show either.
set(ROAMSYNC_CORE_LIBRARIES roamsync_navdata roamsync_device roamsync_ui roamsync_process roamsync_link)

set(_core_link_check_source ${CMAKE_CURRENT_BINARY_DIR}/core_link_check.cpp)
file(CONFIGURE OUTPUT ${_core_link_check_source}
     CONTENT "// Generated: the objects come from the core libraries, linked whole.\n")
add_library(roamsync_core_link_check SHARED ${_core_link_check_source})
foreach(_library IN LISTS ROAMSYNC_CORE_LIBRARIES)
  target_sources(roamsync_core_link_check PRIVATE $<TARGET_OBJECTS:${_library}>)
endforeach()
target_link_libraries(roamsync_core_link_check PRIVATE Threads::Threads)
