# Writes the installed copy of a Markdown document: every link to a file that
# is installed too points to where that file is installed, relative to where
# the document is. Links to files that are not installed are left as they are
# (the link check of the installed tree and of the archives reports them).
#   cmake -DSOURCE_DIR=<project> -DDOCUMENT=<path in the project>
#         -DMAP=<installed-files list> -DOUTPUT=<file> -P InstalledDocument.cmake
# The list has one line per installed file: its path in the project, a tab,
# its full installed path.
include(${CMAKE_CURRENT_LIST_DIR}/MarkdownLinks.cmake)

file(STRINGS "${MAP}" entries)
set(sources "")
set(destinations "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([^\t]+)\t(.+)$" _ "${entry}")
  list(APPEND sources "${CMAKE_MATCH_1}")
  list(APPEND destinations "${CMAKE_MATCH_2}")
endforeach()

list(FIND sources "${DOCUMENT}" index)
if(index LESS 0)
  message(FATAL_ERROR "${DOCUMENT} is not in ${MAP}")
endif()
list(GET destinations ${index} installed)
get_filename_component(installed_dir "${installed}" DIRECTORY)
get_filename_component(document_dir "${SOURCE_DIR}/${DOCUMENT}" DIRECTORY)

file(READ "${SOURCE_DIR}/${DOCUMENT}" content)
markdown_link_targets("${content}" targets)
foreach(target IN LISTS targets)
  if(IS_ABSOLUTE "${target}")
    continue()
  endif()
  get_filename_component(linked "${target}" ABSOLUTE BASE_DIR "${document_dir}")
  file(RELATIVE_PATH linked "${SOURCE_DIR}" "${linked}")
  list(FIND sources "${linked}" linked_index)
  if(linked_index LESS 0)
    continue()
  endif()
  list(GET destinations ${linked_index} linked_installed)
  file(RELATIVE_PATH new_target "${installed_dir}" "${linked_installed}")
  markdown_replace_link_target(content "${target}" "${new_target}")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
