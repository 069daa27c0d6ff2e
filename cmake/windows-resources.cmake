# The Windows program's resources and distribution: the icon (drawn by a native build's
# hr7413_icons from the same emblem as the Linux icons), the manifest (per-monitor DPI
# awareness v2, the common controls v6), the version information from the project's version;
# a GUI-subsystem .exe stripped of its debug data (kept beside it in hr7413-sim.exe.debug);
# and the target hr7413_windows_dist: a zip with the .exe and a short readme, and the NSIS
# installer when makensis is there.
set(HR7413_ICON_TOOL "" CACHE FILEPATH
  "A native build's hr7413_icons, which draws the Windows icon (scripts/build-windows builds it)")
if(NOT HR7413_ICON_TOOL)
  message(FATAL_ERROR "HR7413_ICON_TOOL is not set: the Windows build draws its icon with a "
    "native build's hr7413_icons; scripts/build-windows builds one and passes it")
endif()
include(${PROJECT_SOURCE_DIR}/cmake/icon-sizes.cmake)
set(HR7413_PRODUCT "HR7413 simulator")
set(HR7413_DESCRIPTION "HR7413 pocket oscilloscope simulator")
set(HR7413_RESOURCE_DIR ${PROJECT_BINARY_DIR}/resources)
set(windows_dir ${PROJECT_SOURCE_DIR}/cmake/windows)

add_custom_command(OUTPUT ${HR7413_RESOURCE_DIR}/hr7413-sim.ico
  COMMAND ${HR7413_ICON_TOOL} --ico ${HR7413_RESOURCE_DIR}/hr7413-sim.ico ${ICON_SIZES}
  DEPENDS ${HR7413_ICON_TOOL} VERBATIM)
add_custom_target(hr7413_icon DEPENDS ${HR7413_RESOURCE_DIR}/hr7413-sim.ico)
configure_file(${windows_dir}/hr7413-sim.manifest.in ${HR7413_RESOURCE_DIR}/hr7413-sim.manifest
  @ONLY)
configure_file(${windows_dir}/hr7413-sim.rc.in ${HR7413_RESOURCE_DIR}/hr7413-sim.rc @ONLY)
configure_file(${windows_dir}/README.txt.in ${HR7413_RESOURCE_DIR}/README.txt @ONLY)
target_sources(hr7413-sim PRIVATE ${HR7413_RESOURCE_DIR}/hr7413-sim.rc)
set_source_files_properties(${HR7413_RESOURCE_DIR}/hr7413-sim.rc PROPERTIES OBJECT_DEPENDS
  "${HR7413_RESOURCE_DIR}/hr7413-sim.ico;${HR7413_RESOURCE_DIR}/hr7413-sim.manifest")
add_dependencies(hr7413-sim hr7413_icon)
# No console of its own from Explorer; a command prompt's is attached at the start.
set_target_properties(hr7413-sim PROPERTIES WIN32_EXECUTABLE ON)

# The debug data and the symbols go into a file of their own, which a debugger finds through
# the link.
add_custom_command(TARGET hr7413-sim POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug hr7413-sim.exe hr7413-sim.exe.debug
  COMMAND ${CMAKE_STRIP} --strip-all hr7413-sim.exe
  COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=hr7413-sim.exe.debug hr7413-sim.exe
  WORKING_DIRECTORY $<TARGET_FILE_DIR:hr7413-sim> VERBATIM)

set(dist ${PROJECT_BINARY_DIR}/dist)
set(zip ${dist}/hr7413-sim-${PROJECT_VERSION}-windows.zip)
set(zip_dir ${dist}/hr7413-sim-${PROJECT_VERSION})
set(installer ${dist}/hr7413-sim-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:hr7413-sim> ${HR7413_RESOURCE_DIR}/README.txt
    ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip hr7413-sim-${PROJECT_VERSION}
  WORKING_DIRECTORY ${dist} DEPENDS hr7413-sim ${HR7413_RESOURCE_DIR}/README.txt VERBATIM)
set(dist_files ${zip})
find_program(HR7413_MAKENSIS makensis)
if(HR7413_MAKENSIS)
  configure_file(${windows_dir}/installer.nsi.in ${HR7413_RESOURCE_DIR}/installer.nsi @ONLY)
  add_custom_command(OUTPUT ${installer}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}
    COMMAND ${HR7413_MAKENSIS} -V2 -DEXE=$<TARGET_FILE:hr7413-sim>
      -DREADME=${HR7413_RESOURCE_DIR}/README.txt -DICON=${HR7413_RESOURCE_DIR}/hr7413-sim.ico
      -DOUT=${installer} ${HR7413_RESOURCE_DIR}/installer.nsi
    DEPENDS hr7413-sim ${HR7413_RESOURCE_DIR}/installer.nsi ${HR7413_RESOURCE_DIR}/README.txt
      ${HR7413_RESOURCE_DIR}/hr7413-sim.ico VERBATIM)
  list(APPEND dist_files ${installer})
else()
  message(STATUS "makensis not found: no Windows installer (Debian's package nsis)")
endif()
add_custom_target(hr7413_windows_dist DEPENDS ${dist_files})
