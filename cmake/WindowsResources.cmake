# vellicor.exe's resources: the manifest, the icon and the version, which
# comes from the project's. The icon is drawn by tools/icongen, built for
# the build machine and run there during the build. The resource script is
# compiled on its own, as the compile options of C++ mean nothing to windres.
if(NOT CMAKE_RC_COMPILER)
  message(FATAL_ERROR "no resource compiler: build with cmake/mingw-w64.cmake")
endif()

include(ExternalProject)
ExternalProject_Add(icongen
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/icongen
  BINARY_DIR ${CMAKE_BINARY_DIR}/tools/icongen
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/tools/icongen/icongen)
set(VELLICOR_ICON ${CMAKE_BINARY_DIR}/resources/vellicor.ico)
add_custom_command(OUTPUT ${VELLICOR_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  COMMAND ${CMAKE_BINARY_DIR}/tools/icongen/icongen ${VELLICOR_ICON}
  DEPENDS icongen VERBATIM)

# Windows' versions have four parts; the project's missing ones are 0.
set(_parts)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _parts 0)
  else()
    list(APPEND _parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _parts "," VELLICOR_VERSION_COMMAS)
list(JOIN _parts "." VELLICOR_VERSION4)
set(VELLICOR_MANIFEST ${CMAKE_BINARY_DIR}/resources/vellicor.manifest)
configure_file(${CMAKE_SOURCE_DIR}/windows/vellicor.manifest ${VELLICOR_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/windows/vellicor.rc.in ${CMAKE_BINARY_DIR}/resources/vellicor.rc
  @ONLY)
set(_rc_object ${CMAKE_BINARY_DIR}/resources/vellicor.res.o)
add_custom_command(OUTPUT ${_rc_object}
  COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${CMAKE_BINARY_DIR}/resources/vellicor.rc -o ${_rc_object}
  DEPENDS ${CMAKE_BINARY_DIR}/resources/vellicor.rc ${VELLICOR_ICON} ${VELLICOR_MANIFEST} VERBATIM)
set_source_files_properties(${_rc_object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_sources(vellicor PRIVATE ${_rc_object})
