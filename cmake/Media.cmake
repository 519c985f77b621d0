# build/bin is the program's working folder: the engine's three files, the
# media, and the meshes the build makes. Locations are relative, so the
# folder can be copied elsewhere and still run.

if(WIN32)
  set(OGRE_PLUGIN_DIR .) # the plugin DLLs ship beside the program
elseif(NOT OGRE_PLUGIN_DIR)
  set(OGRE_PLUGIN_DIR ${OGRE_LIBRARY_DIRS}/OGRE)
endif()
configure_file(${CMAKE_SOURCE_DIR}/config/plugins_d.cfg.in ${VELLICOR_BIN_DIR}/plugins_d.cfg @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/config/resources_d.cfg ${VELLICOR_BIN_DIR}/resources_d.cfg COPYONLY)

# The settings dialog rewrites ogre_d.cfg; the shipped one is only a first
# choice, so it is copied when missing and never over the user's settings.
add_custom_target(vellicor_settings ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/config/ogre_d.cfg
          -DDST=${VELLICOR_BIN_DIR}/ogre_d.cfg -P ${CMAKE_SOURCE_DIR}/cmake/CopyIfMissing.cmake
  VERBATIM)

# Media from the source tree, refreshed when they change.
file(GLOB_RECURSE VELLICOR_MEDIA CONFIGURE_DEPENDS
  RELATIVE ${CMAKE_SOURCE_DIR}/media ${CMAKE_SOURCE_DIR}/media/*)
set(VELLICOR_MEDIA_OUT)
foreach(item IN LISTS VELLICOR_MEDIA)
  add_custom_command(OUTPUT ${VELLICOR_BIN_DIR}/media/${item}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/media/${item}
            ${VELLICOR_BIN_DIR}/media/${item}
    DEPENDS ${CMAKE_SOURCE_DIR}/media/${item} VERBATIM)
  list(APPEND VELLICOR_MEDIA_OUT ${VELLICOR_BIN_DIR}/media/${item})
endforeach()

# The console font is a free TrueType font from the system, copied so the
# folder stays self-contained.
find_file(VELLICOR_TTF DejaVuSansMono.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH) # a file of the build machine, also in cross builds
if(NOT VELLICOR_TTF)
  message(FATAL_ERROR "DejaVuSansMono.ttf not found: install fonts-dejavu-core")
endif()
add_custom_command(OUTPUT ${VELLICOR_BIN_DIR}/media/fonts/DejaVuSansMono.ttf
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELLICOR_TTF}
          ${VELLICOR_BIN_DIR}/media/fonts/DejaVuSansMono.ttf
  DEPENDS ${VELLICOR_TTF} VERBATIM)
list(APPEND VELLICOR_MEDIA_OUT ${VELLICOR_BIN_DIR}/media/fonts/DejaVuSansMono.ttf)

# Meshes are made by the build from our own generator. It runs during the
# build, so a cross build makes it for the build machine, against the
# build machine's engine (the mesh files are the same on every platform).
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  ExternalProject_Add(meshgen
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/meshgen
    BINARY_DIR ${CMAKE_BINARY_DIR}/tools
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/tools/meshgen)
  set(VELLICOR_MESHGEN ${CMAKE_BINARY_DIR}/tools/meshgen)
else()
  add_executable(meshgen tools/meshgen/meshgen.cpp)
  target_link_libraries(meshgen PRIVATE OgreMain)
  set_target_properties(meshgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  set(VELLICOR_MESHGEN $<TARGET_FILE:meshgen>)
endif()
set(VELLICOR_MESHES cube sphere torus cone cylinder plane)
list(TRANSFORM VELLICOR_MESHES PREPEND ${VELLICOR_BIN_DIR}/media/meshes/ OUTPUT_VARIABLE _mesh_paths)
list(TRANSFORM _mesh_paths APPEND .mesh)
add_custom_command(OUTPUT ${_mesh_paths}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLICOR_BIN_DIR}/media/meshes
  COMMAND ${VELLICOR_MESHGEN} ${VELLICOR_BIN_DIR}/media/meshes
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tools
  DEPENDS meshgen VERBATIM)
list(APPEND VELLICOR_MEDIA_OUT ${_mesh_paths})

add_custom_target(vellicor_media ALL DEPENDS ${VELLICOR_MEDIA_OUT})
add_dependencies(vellicor vellicor_media vellicor_settings)
