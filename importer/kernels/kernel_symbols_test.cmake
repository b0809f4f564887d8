# The vector kernels' object files define no symbol that another file may
# share but their entry points: no inline or template function of a header,
# whose one copy the linker keeps might then be the one compiled for AVX2 or
# AVX-512, and run on a CPU without them.
#
#   cmake -DNM=nm -DOBJECTS="a.o|b.o" -P kernel_symbols_test.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND "${NM}" -g -C --defined-only "${object}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX REPLACE "\n$" "" symbols "${symbols}")
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(entry_points 0)
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES " T pvx::ConvertShortBlocksAvx(2|512)\\(")
      math(EXPR entry_points "${entry_points} + 1")
    else()
      message(SEND_ERROR "${object} defines a symbol others may share: ${symbol}")
    endif()
  endforeach()
  if(NOT entry_points EQUAL 1)
    message(SEND_ERROR "${object} defines ${entry_points} kernel entry points, not 1")
  endif()
endforeach()
