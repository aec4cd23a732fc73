# The date of this source, for every date the build writes (the manual
# page, the packages): SOURCE_DATE_EPOCH when the environment gives it, else
# the time of the last commit, else the date of the release. Never the
# time of the build, so that two builds of one commit give the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(dromlish_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(dromlish_source_date_epoch "")
  find_package(Git QUIET)
  if(Git_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE dromlish_source_date_epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT dromlish_source_date_epoch MATCHES "^[0-9]+$")
    set(dromlish_source_date_epoch 1797897600)  # 2026-12-22, release 1.0.0
  endif()
  # string(TIMESTAMP) below and every tool run at configure time take it.
  set(ENV{SOURCE_DATE_EPOCH} "${dromlish_source_date_epoch}")
endif()
string(TIMESTAMP dromlish_source_date "%Y-%m-%d" UTC)
message(STATUS "Source date: ${dromlish_source_date} (SOURCE_DATE_EPOCH=${dromlish_source_date_epoch})")
