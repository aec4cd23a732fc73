# The manual page's paths, filled in. Included by docs/CMakeLists.txt when
# it configures the page, and by the install of a plain build, which knows
# the prefix only then (cmake --install --prefix DIR).

# dromlish_roff_path(VAR PATH): PATH as roff prints it: a backslash as
# such, a hyphen as the ASCII one that a shell takes, never broken at a
# line's end.
function(dromlish_roff_path var path)
  string(REPLACE "\\" "\\e" path "${path}")
  string(REPLACE "-" "\\-" path "${path}")
  set(${var} "\\%${path}" PARENT_SCOPE)
endfunction()

# dromlish_fill_manual(TEMPLATE OUT DOCDIR WEB_PAGE): TEMPLATE (the page
# configured with all else) as OUT, its guides in DOCDIR and the page in
# the browser at WEB_PAGE, each relative to CMAKE_INSTALL_PREFIX unless
# absolute; OUT is rewritten only when it changes.
function(dromlish_fill_manual template out docdir web_page)
  file(READ "${template}" page)
  foreach(name docdir web_page)
    set(path "${${name}}")
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${CMAKE_INSTALL_PREFIX}/${path}")
    endif()
    dromlish_roff_path(path "${path}")
    string(REPLACE "@dromlish_manual_${name}@" "${path}" page "${page}")
  endforeach()
  file(WRITE "${out}.new" "${page}")
  file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
  file(REMOVE "${out}.new")
endfunction()
