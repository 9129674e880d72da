# The Markdown link reader (cmake/MarkdownLinks.cmake) and the link check of
# shipped trees (cmake/CheckDocLinks.cmake) on a tree of documents with every
# kind of link, good and broken.
#   cmake -DSOURCE_DIR=<project> -DWORK=<folder> -P markdown_links_test.cmake
include(${SOURCE_DIR}/cmake/CheckDocLinks.cmake)

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n  got      ${actual}\n  expected ${expected}")
  endif()
endfunction()

set(root ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/outside.md "# Beside the tree\n")
file(WRITE ${root}/sub/b.md "[back](../a.md#top)\n")
file(WRITE ${root}/sub/c.h "/* a header */\n")
file(WRITE ${root}/a.md [=[
# A
[fine](sub/b.md), [with a fragment](sub/b.md#x "and a title"), ![image](<sub/c.h>);
[missing](gone.md) and [leaving the tree](../outside.md), [absolute](/etc/hostname),
[a folder](sub), [web](https://example.org/x.md), [mail](mailto:a@example.org),
[same page](#a), `[in code](code-span.md)`, [`code as text`](sub/c.h).
    ```
[fenced](fenced.md)
    ```
[ref one]: sub/c.h
[ref two]: sub/d.md#y
]=])

# The links a document has, once each, without fragments.
file(READ ${root}/a.md content)
markdown_link_targets("${content}" targets)
expect("links of a.md" "${targets}"
  "sub/b.md;sub/c.h;gone.md;../outside.md;/etc/hostname;sub;sub/d.md")

# A link moved keeps its fragment and title; reference definitions on
# consecutive lines are each rewritten; other links stay.
markdown_replace_link_target(content "sub/b.md" "../docs/b.md")
markdown_replace_link_target(content "sub/c.h" "include/c.h")
markdown_link_targets("${content}" targets)
expect("links after the rewrite" "${targets}"
  "../docs/b.md;include/c.h;gone.md;../outside.md;/etc/hostname;sub;sub/d.md")
foreach(rewritten [=[[fine](../docs/b.md), [with a fragment](../docs/b.md#x "and a title"), ![image](<include/c.h>);]=]
                  "[ref one]: include/c.h\n[ref two]: sub/d.md#y")
  string(FIND "${content}" "${rewritten}" at)
  if(at LESS 0)
    message(FATAL_ERROR "not in the rewritten text: ${rewritten}\n${content}")
  endif()
endforeach()

# The check reports exactly the links that do not name a file in the tree.
check_doc_links(${root} failures links)
expect("broken links" "${failures}"
  "a.md: gone.md;a.md: ../outside.md (outside the tree);a.md: /etc/hostname (outside the tree);a.md: sub;a.md: sub/d.md")
expect("links checked" "${links}" "8")
