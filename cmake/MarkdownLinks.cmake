# Relative links in Markdown, for the installed copies of the documents
# (whose links are rewritten to the installed layout) and for the check that
# every link of a shipped document resolves.
#
# A link is an inline link or image, [text](target "title"), or a reference
# definition, [label]: target. Code spans and fenced code blocks are not
# Markdown text and are left out.

# Square brackets would break CMake's lists (a list element holding an
# unmatched "[" swallows the separators after it), so the brackets of the
# text are swapped for two control characters while it is searched.
string(ASCII 1 MARKDOWN_OPEN)
string(ASCII 2 MARKDOWN_CLOSE)
macro(_markdown_hide_brackets var)
  string(REPLACE "[" "${MARKDOWN_OPEN}" ${var} "${${var}}")
  string(REPLACE "]" "${MARKDOWN_CLOSE}" ${var} "${${var}}")
endmacro()
macro(_markdown_show_brackets var)
  string(REPLACE "${MARKDOWN_OPEN}" "[" ${var} "${${var}}")
  string(REPLACE "${MARKDOWN_CLOSE}" "]" ${var} "${${var}}")
endmacro()

# The text between a link's opening and its target, brackets hidden: "](" of
# an inline link, or a line's "[label]:".
set(MARKDOWN_LINK_LEAD "(${MARKDOWN_CLOSE}\\([ ]*<?|\n[ ]*${MARKDOWN_OPEN}[^${MARKDOWN_CLOSE}\n]+${MARKDOWN_CLOSE}:[ ]*<?)")
set(MARKDOWN_LINK_TARGET "[^) \t\n<>]+")

# markdown_link_targets(<content> <out>): the targets of the links in the
# Markdown text <content>, each once, without its #fragment, that are not a
# web address (scheme:...), a network path (//...) or an anchor on the same
# page. Absolute paths are kept: they cannot point into an unpacked archive.
function(markdown_link_targets content out)
  set(text "\n${content}")
  # Semicolons would split CMake lists; no link target holds one.
  string(REPLACE ";" " " text "${text}")
  string(REGEX REPLACE "\n[ ]*```[^`]*\n[ ]*```" "\n" text "${text}")
  string(REGEX REPLACE "`[^`\n]*`" "" text "${text}")
  _markdown_hide_brackets(text)
  string(REGEX MATCHALL "${MARKDOWN_LINK_LEAD}${MARKDOWN_LINK_TARGET}" leads "${text}")
  set(targets "")
  foreach(lead IN LISTS leads)
    string(REGEX REPLACE "^${MARKDOWN_LINK_LEAD}" "" target "${lead}")
    string(REGEX REPLACE "[#?].*" "" target "${target}")
    if(target STREQUAL "" OR target MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:" OR target MATCHES "^//")
      continue()
    endif()
    _markdown_show_brackets(target)
    list(APPEND targets "${target}")
  endforeach()
  list(REMOVE_DUPLICATES targets)
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# markdown_replace_link_target(<content-variable> <old> <new>): every link to
# the file <old> (as markdown_link_targets gives it) now points to <new>, its
# fragment and title kept.
function(markdown_replace_link_target content_var old new)
  string(REGEX REPLACE "([][()*+?.^$|\\])" "\\\\\\1" escaped "${old}")
  _markdown_hide_brackets(escaped)
  set(text "\n${${content_var}}")
  _markdown_hide_brackets(text)
  # A match takes the character after the target, which may be the newline
  # that the next line's reference definition starts with: repeat until none
  # is left.
  set(before "")
  while(NOT text STREQUAL before)
    set(before "${text}")
    string(REGEX REPLACE "${MARKDOWN_LINK_LEAD}${escaped}([#?)> \t\n])" "\\1${new}\\2" text "${text}")
  endwhile()
  _markdown_show_brackets(text)
  string(SUBSTRING "${text}" 1 -1 text)
  set(${content_var} "${text}" PARENT_SCOPE)
endfunction()
