# Writes the release notes of NEWS as a Debian changelog, the form Debian keeps a package's
# changes in: cmake -DNEWS=<file> -DOUTPUT=<file> -DPACKAGE=<name> -DMAINTAINER=<name> -P this.
#
# NEWS holds one entry per release, the latest first: a line "Chromafall <version> (<yyyy-mm-dd>)"
# and then the changes, indented, each starting with "*".

file(STRINGS ${NEWS} lines)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(weekdays Thu Fri Sat Sun Mon Tue Wed)  # 1970-01-01 was a Thursday

include(${CMAKE_CURRENT_LIST_DIR}/dates.cmake)

# rfc2822_date(<yyyy-mm-dd> <variable>): the date at midnight UTC, as the trailer line wants it.
function(rfc2822_date date out)
  days_since_1970(${date} days)
  math(EXPR w "${days} % 7")
  math(EXPR mi "${days_month} - 1")
  list(GET weekdays ${w} weekday)
  list(GET months ${mi} month)
  set(d ${days_day})
  if(d LESS 10)
    set(d "0${d}")
  endif()
  set(${out} "${weekday}, ${d} ${month} ${days_year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

set(text "")
set(body "")
set(open_entry "")
macro(close_entry)
  if(open_entry)
    string(REGEX REPLACE "\n+$" "\n" body "${body}")
    string(APPEND text "${open_entry}\n\n${body}\n -- ${MAINTAINER}  ${entry_date}\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^Chromafall ([^ ]+) \\(([^)]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    close_entry()
    if(text)
      string(APPEND text "\n")
    endif()
    set(open_entry "${PACKAGE} (${version}) unstable; urgency=medium")
    rfc2822_date(${date} entry_date)
    set(body "")
  elseif(line MATCHES "^  ")
    if(NOT open_entry)
      message(FATAL_ERROR "NEWS: a change before the first release line: ${line}")
    endif()
    string(APPEND body "${line}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "NEWS: neither a release line nor an indented change: ${line}")
  endif()
endforeach()
close_entry()
if(NOT text)
  message(FATAL_ERROR "NEWS names no release")
endif()
file(WRITE ${OUTPUT} "${text}")
