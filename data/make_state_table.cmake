# Writes the state-name table STATEDAT.AAA from its text list, and the list
# of every US postal state code as a C++ string literal of the codes back to
# back ("ALAK...").
#
#   cmake -DSTATES_TXT=<states.txt> -DOUTPUT=<STATEDAT.AAA> [-DCODES=<codes.inc>]
#         -P make_state_table.cmake
#
# Each line of the list is a two-byte abbreviation, one blank and the name
# ("NY New York"), or a code alone ("AE"), which is a state code with no name
# in the table; empty lines and lines that begin with # are skipped. Each
# named entry becomes 32 bytes: the abbreviation, the name filled out with
# blanks to 20 bytes, and 10 blanks. Any entry that does not fit stops the
# build, and nothing is written then.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED STATES_TXT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "make_state_table: STATES_TXT and OUTPUT must be given")
endif()

set(kNameWidth 20)
set(kMaxEntries 55)
set(kTail "          ")

file(STRINGS "${STATES_TXT}" lines ENCODING UTF-8)
set(table "")
set(codes "")
set(count 0)
set(line_no 0)
foreach(line IN LISTS lines)
  math(EXPR line_no "${line_no} + 1")
  string(REGEX REPLACE "\r$" "" line "${line}")
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  set(where "${STATES_TXT}:${line_no}")
  if(line MATCHES "^[A-Z][A-Z]$")
    string(APPEND codes "${line}")
    continue()
  endif()
  if(NOT line MATCHES "^([^ ]*) (.*)$")
    message(FATAL_ERROR "${where}: expected an abbreviation, one blank and a name: '${line}'")
  endif()
  set(abbrev "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  string(LENGTH "${abbrev}" abbrev_length)
  string(LENGTH "${name}" name_length)
  if(NOT abbrev_length EQUAL 2)
    message(FATAL_ERROR "${where}: the abbreviation '${abbrev}' is not 2 bytes")
  endif()
  if(NOT abbrev MATCHES "^[A-Z][A-Z]$")
    message(FATAL_ERROR "${where}: the abbreviation '${abbrev}' is not two capital letters")
  endif()
  string(APPEND codes "${abbrev}")
  if(name_length EQUAL 0 OR name MATCHES "^ " OR name MATCHES " $")
    # A name with a blank at either end would silently never match a label.
    message(FATAL_ERROR "${where}: the name '${name}' is empty or has a blank at one end")
  endif()
  if(name_length GREATER kNameWidth)
    message(FATAL_ERROR "${where}: the name '${name}' is ${name_length} bytes, over ${kNameWidth}")
  endif()
  math(EXPR count "${count} + 1")
  if(count GREATER kMaxEntries)
    message(FATAL_ERROR "${where}: more than ${kMaxEntries} entries; the importer reads only ${kMaxEntries}")
  endif()
  math(EXPR fill "${kNameWidth} - ${name_length}")
  string(REPEAT " " ${fill} padding)
  string(APPEND table "${abbrev}${name}${padding}${kTail}")
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "${STATES_TXT}: no entries")
endif()
file(WRITE "${OUTPUT}" "${table}")
if(DEFINED CODES)
  file(WRITE "${CODES}" "\"${codes}\"\n")
endif()
