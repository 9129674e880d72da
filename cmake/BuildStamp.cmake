# The build date and time that VwGetInfo reports (items 8 and 9), in the
# forms "Mmm dd yyyy" (day blank-padded) and "hh:mm:ss".
#
# With SOURCE_DATE_EPOCH set (seconds since 1970-01-01 UTC) they come from it,
# in UTC, so that two builds of the same sources give the same library; the
# compiler is then given them as DBASEFILTER_BUILD_DATE/_TIME. Without it the
# compiler's own __DATE__ and __TIME__ are used (which the compilers also take
# from SOURCE_DATE_EPOCH when it is set at build time only).
#
# Sets DBF_BUILD_STAMP_DEFINES (compile definitions, empty without the
# variable) and DBF_BUILD_DATE / DBF_BUILD_TIME (the texts, empty without it).
# Runs in a project and as a script: cmake -P cmake/BuildStamp.cmake prints
# the stamp for the environment's SOURCE_DATE_EPOCH.
set(DBF_BUILD_STAMP_DEFINES "")
set(DBF_BUILD_DATE "")
set(DBF_BUILD_TIME "")
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(_dbf_epoch "$ENV{SOURCE_DATE_EPOCH}")
  # string(TIMESTAMP) silently gives nothing for a negative value and a
  # five-digit year past 9999; both would make a wrong or unbuildable stamp.
  if(NOT _dbf_epoch MATCHES "^[0-9]+$" OR _dbf_epoch GREATER_EQUAL 253402300800)
    message(FATAL_ERROR
      "SOURCE_DATE_EPOCH='${_dbf_epoch}' is not a count of seconds from "
      "1970-01-01 to 9999-12-31 (0 to 253402300799)")
  endif()
  string(TIMESTAMP _dbf_month "%m" UTC)
  string(TIMESTAMP _dbf_day "%d" UTC)
  string(TIMESTAMP _dbf_year "%Y" UTC)
  string(TIMESTAMP _dbf_time "%H:%M:%S" UTC)
  set(_dbf_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR _dbf_index "${_dbf_month} - 1")
  list(GET _dbf_names ${_dbf_index} _dbf_name)
  string(REGEX REPLACE "^0" " " _dbf_day "${_dbf_day}")  # as __DATE__ has it
  set(DBF_BUILD_DATE "${_dbf_name} ${_dbf_day} ${_dbf_year}")
  set(DBF_BUILD_TIME "${_dbf_time}")
  set(DBF_BUILD_STAMP_DEFINES
      "DBASEFILTER_BUILD_DATE=\"${DBF_BUILD_DATE}\""
      "DBASEFILTER_BUILD_TIME=\"${DBF_BUILD_TIME}\"")
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  message("${DBF_BUILD_DATE}|${DBF_BUILD_TIME}")
endif()
