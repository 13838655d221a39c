# SPDX-License-Identifier: MIT
# The index of the image libraries in the Linux kit, written by cmake --install. kohost
# uses the system's libraries, from Debian's packages, and carries none of its own: the
# index says so and names, for each, the Debian source package and the version installed,
# the package's copyright file, and its licence as scripts/mingw-libs.sh records it for
# the Windows kit.

# name|the Debian package of its headers|licence
set(kobmp_system_libraries
  "zlib|zlib1g-dev|Zlib"
  "libpng|libpng-dev|libpng-2.0"
  "libjpeg-turbo|libjpeg62-turbo-dev|IJG AND BSD-3-Clause AND Zlib"
  "giflib|libgif-dev|MIT"
  "libtiff|libtiff-dev|libtiff"
  "lcms2|liblcms2-dev|MIT")

# TEXT padded with spaces to WIDTH characters, with one space at least.
function(kobmp_padded out text width)
  string(LENGTH "${text}" length)
  math(EXPR spaces "${width} - ${length}")
  if(spaces LESS 1)
    set(spaces 1)
  endif()
  string(REPEAT " " ${spaces} padding)
  set(${out} "${text}${padding}" PARENT_SCOPE)
endfunction()

# One line of the index, in columns.
function(kobmp_index_line out name source version copyright licence)
  kobmp_padded(name "${name}" 15)
  kobmp_padded(source "${source}" 15)
  kobmp_padded(version "${version}" 23)
  kobmp_padded(copyright "${copyright}" 46)
  set(${out} "${name}${source}${version}${copyright}${licence}\n" PARENT_SCOPE)
endfunction()

function(kobmp_write_system_library_index file)
  kobmp_index_line(text "# name" source "Debian version" copyright licence)
  string(PREPEND text "# kohost uses the system's image libraries, from Debian's packages, and carries\n"
                      "# none of its own: the version of each installed when this kit was installed,\n"
                      "# and the package's copyright file, which gives the licence in full.\n")
  foreach(entry IN LISTS kobmp_system_libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 package)
    list(GET entry 2 licence)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package}|\${source:Version}" ${package}
                    OUTPUT_VARIABLE found RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT found MATCHES "^([^|]+)\\|(.+)$")
      # Not a Debian system, or no such package: the system's library all the same.
      set(CMAKE_MATCH_1 "?")
      set(CMAKE_MATCH_2 "?")
    endif()
    kobmp_index_line(line "${name}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}"
                     "/usr/share/doc/${package}/copyright" "${licence}")
    string(APPEND text "${line}")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
