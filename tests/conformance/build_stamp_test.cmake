# The build stamp from SOURCE_DATE_EPOCH: run as
#   cmake -DSTAMP_SCRIPT=cmake/BuildStamp.cmake -P build_stamp_test.cmake
# Each case sets the variable, evaluates the stamp logic and compares the
# texts and the compile definitions; values that cannot give a valid stamp
# must stop the configuration with an error.
if(NOT STAMP_SCRIPT)
  message(FATAL_ERROR "pass -DSTAMP_SCRIPT=<path of BuildStamp.cmake>")
endif()

set(failures 0)

# epoch | date | time: single-digit days, a leap day, the ends of the range,
# a second before midnight, every month's abbreviation somewhere.
set(cases
  "0|Jan  1 1970|00:00:00"
  "1220227200|Sep  1 2008|00:00:00"
  "951782400|Feb 29 2000|00:00:00"
  "1704067199|Dec 31 2023|23:59:59"
  "1363015714|Mar 11 2013|15:28:34"
  "1586779200|Apr 13 2020|12:00:00"
  "1589932800|May 20 2020|00:00:00"
  "1591747200|Jun 10 2020|00:00:00"
  "1595030400|Jul 18 2020|00:00:00"
  "1596240000|Aug  1 2020|00:00:00"
  "1603670400|Oct 26 2020|00:00:00"
  "1606262400|Nov 25 2020|00:00:00"
  "253402300799|Dec 31 9999|23:59:59"
  "0000000086399|Jan  1 1970|23:59:59")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 epoch)
  list(GET parts 1 date)
  list(GET parts 2 time)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  include("${STAMP_SCRIPT}")
  set(defines "DBASEFILTER_BUILD_DATE=\"${date}\";DBASEFILTER_BUILD_TIME=\"${time}\"")
  if(NOT DBF_BUILD_DATE STREQUAL date OR NOT DBF_BUILD_TIME STREQUAL time
     OR NOT DBF_BUILD_STAMP_DEFINES STREQUAL defines)
    message(SEND_ERROR "SOURCE_DATE_EPOCH=${epoch}: got '${DBF_BUILD_DATE}' '${DBF_BUILD_TIME}' "
                       "[${DBF_BUILD_STAMP_DEFINES}], expected '${date}' '${time}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Unset (or empty): no definitions, the compiler's own date and time are used.
set(ENV{SOURCE_DATE_EPOCH} "")
include("${STAMP_SCRIPT}")
if(NOT DBF_BUILD_STAMP_DEFINES STREQUAL "" OR NOT DBF_BUILD_DATE STREQUAL "")
  message(SEND_ERROR "empty SOURCE_DATE_EPOCH gave [${DBF_BUILD_STAMP_DEFINES}]")
  math(EXPR failures "${failures} + 1")
endif()

# Refused with an error, never a wrong stamp.
foreach(bad "-1" "abc" "12 34" "1.5" "253402300800" "99999999999999999999")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${bad}" ${CMAKE_COMMAND} -P "${STAMP_SCRIPT}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(status EQUAL 0 OR NOT error MATCHES "SOURCE_DATE_EPOCH")
    message(SEND_ERROR "SOURCE_DATE_EPOCH='${bad}' was not refused (status ${status})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} build-stamp case(s) failed")
endif()
