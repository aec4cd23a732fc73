# The text files of the Windows packages, made for Notepad: CR LF line
# ends, and what is written for Windows first.
#
#   cmake -DIN=MANUAL -DOUT=MANUAL.txt -P windows_text.cmake
#       IN with CR LF line ends
#   cmake -DHEAD=README-windows.txt -DGUIDE=windows.md -DREADME=README.md -DPAGE=ON|OFF
#         -DOUT=README.txt -P windows_text.cmake
#       HEAD (what the folder holds; its lines that name web\ only where the
#       package carries the page, PAGE), then the Windows guide, then the
#       README; marked as UTF-8 (a byte order mark), since the texts are
#       not plain ASCII and Notepad before Windows 10 would read them in the
#       code page
if(DEFINED HEAD)
  file(READ ${HEAD} head)
  if(NOT PAGE)
    string(REGEX REPLACE "[^\n]*web\\\\[^\n]*\n" "" head "${head}")
  endif()
  file(READ ${GUIDE} guide)
  file(READ ${README} readme)
  string(ASCII 239 187 191 bom)
  set(text "${bom}${head}\n${guide}\n${readme}")
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
