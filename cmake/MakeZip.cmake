# cmake -DBIN=... -DSRC=... -DSTAGE=... -DLICENSES=... -DZIP=... -P MakeZip.cmake
# Packs the working folder into one top folder, Vellicor-win64/, leaving out
# what running it leaves behind; the settings are the shipped defaults.
set(top ${STAGE}/Vellicor-win64)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${top})
file(COPY ${BIN}/ DESTINATION ${top}
  PATTERN "*.log" EXCLUDE PATTERN "stdout.txt" EXCLUDE PATTERN "stderr.txt" EXCLUDE
  PATTERN "*.png" EXCLUDE PATTERN "ogre_d.cfg" EXCLUDE)
file(COPY ${SRC}/config/ogre_d.cfg DESTINATION ${top})
foreach(entry IN LISTS LICENSES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 as)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "licence text missing: ${file}")
  endif()
  # With CR LF line ends, for Notepad and the like.
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n") # the last line ended too
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${top}/licenses/${name}/${as} "${text}")
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip Vellicor-win64
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
