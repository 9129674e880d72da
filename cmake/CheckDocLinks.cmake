# The link check of a shipped tree: every relative link in every Markdown
# file under a folder must name a file under that same folder.
#
# check_doc_links(<root> <failures-variable> <links-variable>) sets the first
# variable to the broken links ("document: target" each) and the second to
# the number of links checked.
#
# As a script it checks release archives (.zip, .tar.gz...), each unpacked
# into a temporary folder beside it, or unpacked folders, and fails listing
# every broken link:
#   cmake -DPATHS="<archive or folder>;..." -P CheckDocLinks.cmake
include(${CMAKE_CURRENT_LIST_DIR}/MarkdownLinks.cmake)

function(check_doc_links root failures_var links_var)
  get_filename_component(root "${root}" ABSOLUTE)
  file(GLOB_RECURSE documents LIST_DIRECTORIES false "${root}/*.md")
  list(SORT documents)
  set(failures "")
  set(links 0)
  foreach(document IN LISTS documents)
    file(READ "${document}" content)
    markdown_link_targets("${content}" targets)
    get_filename_component(document_dir "${document}" DIRECTORY)
    file(RELATIVE_PATH shown "${root}" "${document}")
    foreach(target IN LISTS targets)
      math(EXPR links "${links} + 1")
      get_filename_component(linked "${target}" ABSOLUTE BASE_DIR "${document_dir}")
      string(FIND "${linked}/" "${root}/" at)
      if(IS_ABSOLUTE "${target}" OR NOT at EQUAL 0)
        list(APPEND failures "${shown}: ${target} (outside the tree)")
      elseif(NOT EXISTS "${linked}" OR IS_DIRECTORY "${linked}")
        list(APPEND failures "${shown}: ${target}")
      endif()
    endforeach()
  endforeach()
  set(${failures_var} "${failures}" PARENT_SCOPE)
  set(${links_var} ${links} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(all_failures "")
  foreach(path IN LISTS PATHS)
    if(IS_DIRECTORY "${path}")
      set(root "${path}")
    else()
      set(root "${path}.links")
      file(REMOVE_RECURSE "${root}")
      file(MAKE_DIRECTORY "${root}")
      file(ARCHIVE_EXTRACT INPUT "${path}" DESTINATION "${root}")
    endif()
    check_doc_links("${root}" failures links)
    if(NOT IS_DIRECTORY "${path}")
      file(REMOVE_RECURSE "${root}")
    endif()
    list(LENGTH failures broken)
    message(STATUS "${path}: ${links} relative links, ${broken} broken")
    foreach(failure IN LISTS failures)
      list(APPEND all_failures "${path}: ${failure}")
    endforeach()
  endforeach()
  if(all_failures)
    list(JOIN all_failures "\n  " shown)
    message(FATAL_ERROR "links that do not resolve:\n  ${shown}")
  endif()
endif()
