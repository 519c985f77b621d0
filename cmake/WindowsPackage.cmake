# The Windows build's working folder gets every DLL the program loads, and
# Vellicor-win64.zip holds what of that folder a user needs, with the
# licence texts of all it bundles: install() rules name each file, and
# CPack's ZIP generator packs them under one top folder, Vellicor-win64/.

set(_prefix ${VELLICOR_WIN_PREFIX})
set(VELLICOR_WIN_DLLS
  ${_prefix}/bin/OgreMain.dll ${_prefix}/bin/OgreOverlay.dll ${_prefix}/bin/OgreBites.dll
  ${_prefix}/bin/OgreRTShaderSystem.dll ${_prefix}/bin/RenderSystem_GL.dll
  ${_prefix}/bin/Codec_STBI.dll ${_prefix}/bin/libOIS.dll)

# The compiler's runtime, as the -posix compiler links it.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  list(APPEND VELLICOR_WIN_DLLS ${_path})
endforeach()

# Copied without their debugging sections (libstdc++ alone carries 20 MB).
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip tool for ${CMAKE_CXX_COMPILER}")
endif()
set(_dll_out)
foreach(dll IN LISTS VELLICOR_WIN_DLLS)
  get_filename_component(_name ${dll} NAME)
  add_custom_command(OUTPUT ${VELLICOR_BIN_DIR}/${_name}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${VELLICOR_BIN_DIR}/${_name} ${dll}
    DEPENDS ${dll} VERBATIM)
  list(APPEND _dll_out ${VELLICOR_BIN_DIR}/${_name})
endforeach()
add_custom_target(vellicor_dlls ALL DEPENDS ${_dll_out})
# The program too: the C runtime's start-up objects bring theirs.
add_custom_command(TARGET vellicor POST_BUILD
  COMMAND ${CMAKE_STRIP} --strip-debug $<TARGET_FILE:vellicor> VERBATIM)
add_dependencies(vellicor vellicor_dlls)

# Licence texts: from the dependency prefix (the engine, GLEW in its GL
# render system, FreeType and the zlib inside it, the engine's image codec
# stb_image, OIS, Lua) and from the Debian packages that carry the font and
# the runtime. Each is "folder|source|name in the zip"; the zip has them
# with Windows line ends, under names Notepad opens.
set(_gcc_copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright)
set(_gpl3 /usr/share/common-licenses/GPL-3)
# The runtime's notice points to the GPL-3 text and to the GCC Runtime
# Library Exception, which Windows has nowhere: both go beside it.
set(_exception ${CMAKE_BINARY_DIR}/GCC-Runtime-Library-Exception.txt)
file(READ ${_gcc_copyright} _text)
string(FIND "${_text}" "GCC RUNTIME LIBRARY EXCEPTION" _from)
string(FIND "${_text}" "2. No Weakening of GCC Copyleft." _to)
if(_from LESS 0 OR _to LESS _from)
  message(FATAL_ERROR "${_gcc_copyright} does not hold the GCC Runtime Library Exception")
endif()
string(SUBSTRING "${_text}" ${_from} -1 _rest)
string(REGEX MATCH "^.*2\\. No Weakening of GCC Copyleft\\.\n\n[^\n]+(\n[^\n]+)*\n" _exception_text
  "${_rest}")
file(WRITE ${_exception} "${_exception_text}")
set(_licenses
  "ogre|${_prefix}/licenses/ogre/LICENSE|LICENSE.txt"
  "glew|${_prefix}/licenses/glew/LICENSE.txt|LICENSE.txt"
  "freetype|${_prefix}/licenses/freetype/LICENSE.TXT|LICENSE.txt"
  "freetype|${_prefix}/licenses/freetype/FTL.TXT|FTL.txt"
  "freetype|${_prefix}/licenses/freetype/GPLv2.TXT|GPLv2.txt"
  "zlib|${_prefix}/licenses/zlib/LICENSE.txt|LICENSE.txt"
  "stb|${_prefix}/licenses/stb/LICENSE.txt|LICENSE.txt"
  "ois|${_prefix}/licenses/ois/LICENSE.md|LICENSE.txt"
  "lua|${_prefix}/licenses/lua/LICENSE.txt|LICENSE.txt"
  "dejavu-fonts|/usr/share/doc/fonts-dejavu-core/copyright|copyright.txt"
  "gcc-runtime|${_gcc_copyright}|copyright.txt"
  "gcc-runtime|${_gpl3}|GPL-3.txt"
  "gcc-runtime|${_exception}|GCC-Runtime-Library-Exception.txt"
  "winpthreads|/usr/share/doc/mingw-w64-x86-64-dev/copyright|copyright.txt"
  "winpthreads|${_gpl3}|GPL-3.txt")
set(_license_out)
foreach(entry IN LISTS _licenses)
  string(REPLACE "|" ";" _parts "${entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _as)
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "licence text missing: ${_file}")
  endif()
  set(_out ${CMAKE_BINARY_DIR}/licenses/${_name}/${_as})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${_file} -DOUT=${_out} -P ${CMAKE_SOURCE_DIR}/cmake/CrlfText.cmake
    DEPENDS ${_file} ${CMAKE_SOURCE_DIR}/cmake/CrlfText.cmake VERBATIM)
  list(APPEND _license_out ${_out})
  install(FILES ${_out} DESTINATION licenses/${_name})
endforeach()
add_custom_target(vellicor_licenses ALL DEPENDS ${_license_out})

# README.txt for whoever has only the zip, its table of scene functions made
# from the README's.
add_custom_command(OUTPUT ${VELLICOR_BIN_DIR}/README.txt
  COMMAND ${CMAKE_COMMAND} -DREADME=${CMAKE_SOURCE_DIR}/README.md
          -DTEMPLATE=${CMAKE_SOURCE_DIR}/windows/README.txt.in -DVERSION=${PROJECT_VERSION}
          -DOUT=${VELLICOR_BIN_DIR}/README.txt -P ${CMAKE_SOURCE_DIR}/cmake/ReadmeTxt.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/windows/README.txt.in
          ${CMAKE_SOURCE_DIR}/cmake/ReadmeTxt.cmake VERBATIM)
add_custom_target(vellicor_readme ALL DEPENDS ${VELLICOR_BIN_DIR}/README.txt)

# What the zip holds, each file by name: what running the program leaves in
# its working folder (Ogre.log, screenshots, redirected output) and the
# settings the dialog saved there stay out; the settings are the shipped
# defaults.
install(TARGETS vellicor RUNTIME DESTINATION .)
install(PROGRAMS ${_dll_out} DESTINATION .)
install(FILES ${VELLICOR_BIN_DIR}/README.txt ${VELLICOR_BIN_DIR}/plugins_d.cfg
  ${VELLICOR_BIN_DIR}/resources_d.cfg ${CMAKE_SOURCE_DIR}/config/ogre_d.cfg DESTINATION .)
foreach(_file IN LISTS VELLICOR_MEDIA_OUT)
  file(RELATIVE_PATH _rel ${VELLICOR_BIN_DIR} ${_file})
  get_filename_component(_dir ${_rel} DIRECTORY)
  install(FILES ${_file} DESTINATION ${_dir})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME Vellicor-win64) # also the zip's top folder
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_VERBATIM_VARIABLES ON)
# The zip is part of every build. CPack's own way into a CMake project
# first builds its preinstall target, which from inside the build would
# build the zip again; given the project's install script, it only installs.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/cmake_install.cmake)
include(CPack)

set(VELLICOR_ZIP ${CMAKE_BINARY_DIR}/Vellicor-win64.zip)
add_custom_target(vellicor_zip ALL
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  BYPRODUCTS ${VELLICOR_ZIP}
  COMMENT "Packing Vellicor-win64.zip" VERBATIM)
add_dependencies(vellicor_zip vellicor vellicor_dlls vellicor_media vellicor_readme vellicor_licenses)
