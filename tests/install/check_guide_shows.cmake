# SPDX-License-Identifier: MIT
# Each file in FILES (separated by |) must appear in the document DOC whole, as one
# fenced block: what the host guide shows a host developer is what the kit's test builds.
#   cmake -DDOC=<host-guide.md> -DFILES=<a>|<b> -P check_guide_shows.cmake
file(READ ${DOC} text_of_doc)
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  file(READ ${file} text)
  # The licence line is the repository's, not part of what the guide shows.
  string(REGEX REPLACE "^(#|//) SPDX-License-Identifier: [^\n]*\n" "" text "${text}")
  string(FIND "${text_of_doc}" "\n${text}```\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DOC} does not show ${file} as it is; copy the file into its block")
  endif()
endforeach()
