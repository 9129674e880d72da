# The build date and time that VwGetInfo reports (items 8 and 9). With
# SOURCE_DATE_EPOCH set they come from it, so that builds are reproducible;
# otherwise the compiler's __DATE__ and __TIME__ of the build are used.
set(DBF_BUILD_STAMP_DEFINES "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP _month "%m" UTC)
  string(TIMESTAMP _day "%d" UTC)
  string(TIMESTAMP _year "%Y" UTC)
  string(TIMESTAMP _time "%H:%M:%S" UTC)
  set(_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR _index "${_month} - 1")
  list(GET _names ${_index} _name)
  string(REGEX REPLACE "^0" " " _day "${_day}")
  set(DBF_BUILD_STAMP_DEFINES
      "DBASEFILTER_BUILD_DATE=\"${_name} ${_day} ${_year}\""
      "DBASEFILTER_BUILD_TIME=\"${_time}\"")
endif()
