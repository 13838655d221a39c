# Each file in FILES (separated by |) must appear in README whole, as one fenced block.
#   cmake -DREADME=<README.md> -DFILES=<a>|<b> -P check_readme.cmake
file(READ ${README} readme)
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  file(READ ${file} text)
  string(FIND "${readme}" "\n${text}```\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not show ${file} as it is; copy the file into its block")
  endif()
endforeach()
