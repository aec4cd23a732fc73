# The text files of the Windows packages, made for Notepad: CR LF line
# ends, and the README's Windows part first.
#
#   cmake -DIN=MANUAL -DOUT=MANUAL.txt -P windows_text.cmake
#       IN with CR LF line ends
#   cmake -DHEAD=README-windows.txt -DREADME=README.md -DOUT=README.txt -P windows_text.cmake
#       HEAD, then the README's section "On Windows", then the rest of the
#       README; marked as UTF-8 (a byte order mark), since the README is
#       not plain ASCII and Notepad before Windows 10 would read it in the
#       code page
if(DEFINED HEAD)
  file(READ ${HEAD} head)
  file(READ ${README} readme)
  string(FIND "${readme}" "\n## On Windows\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README} has no section \"On Windows\"")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${readme}" ${start} -1 rest)
  string(SUBSTRING "${readme}" 0 ${start} before)
  # The section ends where the next one of its level begins.
  string(SUBSTRING "${rest}" 3 -1 after_title)
  string(FIND "${after_title}" "\n## " length)
  math(EXPR length "${length} + 4")
  string(SUBSTRING "${rest}" 0 ${length} windows)
  string(SUBSTRING "${rest}" ${length} -1 after)
  string(ASCII 239 187 191 bom)
  set(text "${bom}${head}\n${windows}\n${before}${after}")
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
