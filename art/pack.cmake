# Packs the generated pictures into the datafile, in index order, with Allegro's dat tool.
# Run as: cmake -DDAT_TOOL=... -DART_DIR=... -DOUTPUT=... -P pack.cmake
#
# dat sorts objects by name unless given -n0, and its -t applies to a whole call, so each run of
# consecutive objects of one kind goes in one call, in order. The 24-bit pictures are stored as
# 16-bit (-bpp 16), uncompressed (-c0), without the grabber's own object (-s1).

foreach(var DAT_TOOL ART_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS "${ART_DIR}/manifest.txt" lines)
set(work "${ART_DIR}/ku32.dat")
file(REMOVE "${work}")

set(expected 0)
set(run_type "")
set(run_files "")
set(runs 0)

function(add_run type files)
  execute_process(
    COMMAND "${DAT_TOOL}" -a -n0 -s1 -c0 -bpp 16 -t ${type} "${work}" ${files}
    WORKING_DIRECTORY "${ART_DIR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dat failed (${rc}) adding ${files}:\n${out}${err}")
  endif()
endfunction()

foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9]+) (RLE|BMP) ([^ ]+)$" ok "${line}")
  if(NOT ok)
    message(FATAL_ERROR "bad manifest line: '${line}'")
  endif()
  set(index ${CMAKE_MATCH_1})
  set(type ${CMAKE_MATCH_2})
  set(name ${CMAKE_MATCH_3})
  if(NOT index EQUAL expected)
    message(FATAL_ERROR "manifest out of order: object ${index} where ${expected} was due")
  endif()
  math(EXPR expected "${expected} + 1")
  if(NOT type STREQUAL run_type AND run_files)
    add_run(${run_type} "${run_files}")
    set(run_files "")
  endif()
  set(run_type ${type})
  list(APPEND run_files ${name})
endforeach()
if(run_files)
  add_run(${run_type} "${run_files}")
endif()

# Verify: the listing must show every object, in order, with its kind.
execute_process(COMMAND "${DAT_TOOL}" -l "${work}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dat -l failed (${rc}):\n${listing}${err}")
endif()
string(REGEX MATCHALL "- (RLE |BMP ) - [A-Z0-9_]+ " entries "${listing}")
list(LENGTH entries count)
if(NOT count EQUAL expected)
  message(FATAL_ERROR "${work} lists ${count} pictures, expected ${expected}:\n${listing}")
endif()
set(index 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9]+) (RLE|BMP) ([^ ]+)$" ok "${line}")
  set(want_type ${CMAKE_MATCH_2})
  string(TOUPPER "${CMAKE_MATCH_3}" want_name)
  string(REPLACE "." "_" want_name "${want_name}")
  list(GET entries ${index} entry)
  string(REGEX MATCH "- (RLE |BMP ) - ([A-Z0-9_]+) " ok "${entry}")
  string(STRIP "${CMAKE_MATCH_1}" got_type)
  if(NOT got_type STREQUAL want_type OR NOT CMAKE_MATCH_2 STREQUAL want_name)
    message(FATAL_ERROR "object ${index} of ${work} is ${got_type} ${CMAKE_MATCH_2}, "
                        "expected ${want_type} ${want_name}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
file(RENAME "${work}" "${OUTPUT}")
