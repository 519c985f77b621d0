# cmake -DIN=... -DOUT=... -P CrlfText.cmake
# Writes a text with CR LF line ends, for Notepad and the like; the last
# line ends too.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
