# Writes the ZIP code prefixes of each state code, from their text list, as a
# C++ string literal of the pairs back to back, each a prefix and a code
# ("340AA090AE...").
#
#   cmake -DZIP_PREFIXES_TXT=<zip_prefixes.txt> -DSTATES_TXT=<states.txt>
#         -DOUTPUT=<zip_prefixes.inc> -P make_zip_prefixes.cmake
#
# Each line of the list is a state code and its three-digit prefixes, parted
# by one blank ("RI 028 029"); empty lines and lines that begin with # are
# skipped. A code that states.txt does not list, or a line of another form,
# stops the build, and nothing is written then.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ZIP_PREFIXES_TXT OR NOT DEFINED STATES_TXT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "make_zip_prefixes: ZIP_PREFIXES_TXT, STATES_TXT and OUTPUT must be given")
endif()

file(STRINGS "${STATES_TXT}" state_lines REGEX "^[A-Z][A-Z]( |$)")
set(state_codes "")
foreach(line IN LISTS state_lines)
  string(SUBSTRING "${line}" 0 2 code)
  list(APPEND state_codes "${code}")
endforeach()

file(STRINGS "${ZIP_PREFIXES_TXT}" lines ENCODING UTF-8)
set(pairs "")
set(line_no 0)
foreach(line IN LISTS lines)
  math(EXPR line_no "${line_no} + 1")
  string(REGEX REPLACE "\r$" "" line "${line}")
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  set(where "${ZIP_PREFIXES_TXT}:${line_no}")
  if(NOT line MATCHES "^([A-Z][A-Z])(( [0-9][0-9][0-9])+)$")
    message(FATAL_ERROR "${where}: expected a state code and its three-digit prefixes: '${line}'")
  endif()
  set(code "${CMAKE_MATCH_1}")
  if(NOT code IN_LIST state_codes)
    message(FATAL_ERROR "${where}: ${code} is no state code of ${STATES_TXT}")
  endif()
  string(STRIP "${CMAKE_MATCH_2}" prefixes)
  string(REPLACE " " ";" prefixes "${prefixes}")
  foreach(prefix IN LISTS prefixes)
    string(APPEND pairs "${prefix}${code}")
  endforeach()
endforeach()

if(pairs STREQUAL "")
  message(FATAL_ERROR "${ZIP_PREFIXES_TXT}: no entries")
endif()
file(WRITE "${OUTPUT}" "\"${pairs}\"\n")
