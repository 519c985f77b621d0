# OIS and Lua for the Windows build, from the dependency prefix (the engine
# comes from the same prefix through its own CMake package).
if(NOT VELLICOR_WIN_PREFIX)
  message(FATAL_ERROR "VELLICOR_WIN_PREFIX is not set: build with make windows WIN_DEPS=<archives>")
endif()

add_library(vellicor::ois SHARED IMPORTED)
set_target_properties(vellicor::ois PROPERTIES
  IMPORTED_LOCATION ${VELLICOR_WIN_PREFIX}/bin/libOIS.dll
  IMPORTED_IMPLIB ${VELLICOR_WIN_PREFIX}/lib/libOIS.dll.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELLICOR_WIN_PREFIX}/include)

add_library(vellicor::lua STATIC IMPORTED)
set_target_properties(vellicor::lua PROPERTIES
  IMPORTED_LOCATION ${VELLICOR_WIN_PREFIX}/lib/liblua.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELLICOR_WIN_PREFIX}/include)
