# What an install into a prefix writes beside the game's files, run by cmake --install (the
# install rules in dist/CMakeLists.txt include this file):
#
#   chromafall_install_begin(<record> <folder>...)
#       before the first file: notes which of the folders (relative to the prefix), and of the
#       folders above them, are already there.
#   chromafall_install_desktop(<template> <scratch> <destination> <command>)
#       the launcher, written in a folder of its own under <scratch> and installed, with Exec and TryExec naming <command> (relative to the prefix) by its
#       absolute path, so that the menu finds the game without PATH; under /usr and /usr/local,
#       whose games/ is on every PATH, by its name alone.
#   chromafall_install_end()
#       after the last file: the record at <prefix>/<record>, one line per file the install put
#       there ("file <path>") and per folder it made ("folder <path>", deepest first), relative
#       to the prefix, for tools/uninstall.sh. What an earlier record in the same prefix named is
#       kept, so that installing twice removes as cleanly as installing once. Under /usr itself,
#       the distribution's prefix, dpkg keeps the record and none is written.

# The install script runs without the project's policies; the functions keep these.
cmake_policy(PUSH)
cmake_policy(VERSION 3.16)

set(chromafall_record_header "# Chromafall install record")

# The prefix as the game will see it, and where it lies now (under DESTDIR, when staged).
function(chromafall_prefixes out_prefix out_root)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(${out_prefix} "${prefix}" PARENT_SCOPE)
  set(${out_root} "$ENV{DESTDIR}${prefix}" PARENT_SCOPE)
endfunction()

function(chromafall_install_begin record)
  chromafall_prefixes(prefix root)
  set(existing "")
  foreach(folder IN LISTS ARGN)
    while(NOT folder STREQUAL "" AND NOT folder STREQUAL ".")
      if(IS_DIRECTORY "${root}/${folder}")
        list(APPEND existing "${folder}")
      endif()
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  # What an earlier install recorded here stays recorded: its folders were made by the game.
  set(earlier_files "")
  set(earlier_folders "")
  if(EXISTS "${root}/${record}")
    file(STRINGS "${root}/${record}" lines)
    list(GET lines 0 header)
    if(header MATCHES "^${chromafall_record_header}")
      foreach(line IN LISTS lines)
        if(line MATCHES "^file (.+)$")
          list(APPEND earlier_files "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^folder (.+)$")
          list(APPEND earlier_folders "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
  endif()
  list(REMOVE_ITEM existing ${earlier_folders})
  set(chromafall_record "${record}" PARENT_SCOPE)
  set(chromafall_existing_folders "${existing}" PARENT_SCOPE)
  set(chromafall_earlier_files "${earlier_files}" PARENT_SCOPE)
  set(chromafall_earlier_folders "${earlier_folders}" PARENT_SCOPE)
endfunction()

# chromafall_desktop_string(<text> <variable>): <text> as a desktop entry's string value.
function(chromafall_desktop_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(chromafall_install_desktop template scratch destination command)
  chromafall_prefixes(prefix root)
  get_filename_component(name "${command}" NAME)
  set(CHROMAFALL_TRY_EXEC "${name}")
  set(CHROMAFALL_EXEC "${name}")
  # A desktop entry holds no other control character: such a prefix keeps the name alone.
  string(ASCII 1 2 3 4 5 6 7 8 11 12 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
         controls)
  if(prefix MATCHES "^/usr(/local)?$")
  elseif(prefix MATCHES "[${controls}]")
    message(WARNING "the launcher runs ${name} from the PATH: a desktop entry cannot name "
                    "the folder ${prefix}")
  else()
    set(program "${prefix}/${command}")
    chromafall_desktop_string("${program}" CHROMAFALL_TRY_EXEC)
    # Exec is a command line: the path quoted where the shell's characters need it, with ", `,
    # $ and \ escaped inside the quotes and % doubled, then written as a string value.
    if(program MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
      string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
      set(program "\"${program}\"")
    endif()
    string(REPLACE "%" "%%" program "${program}")
    chromafall_desktop_string("${program}" CHROMAFALL_EXEC)
  endif()
  # Other installs from the same build may run at the same time, each into its own prefix.
  string(RANDOM LENGTH 12 name)
  set(scratch "${scratch}/desktop-${name}")
  get_filename_component(file_name "${template}" NAME)
  configure_file("${template}" "${scratch}/${file_name}" @ONLY)
  # file(INSTALL) puts DESTDIR before the folder itself.
  file(INSTALL DESTINATION "${prefix}/${destination}" TYPE FILE FILES "${scratch}/${file_name}")
  file(REMOVE_RECURSE "${scratch}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

function(chromafall_install_end)
  chromafall_prefixes(prefix root)
  if(prefix STREQUAL "/usr")
    return()
  endif()
  set(files ${chromafall_earlier_files})
  set(folders ${chromafall_earlier_folders})
  # The manifest names each file as the game will see it, without DESTDIR.
  string(LENGTH "${prefix}/" skip)
  foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(FIND "${path}" "${prefix}/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "installed outside the prefix ${prefix}: ${path}")
    endif()
    string(SUBSTRING "${path}" ${skip} -1 path)
    if(path MATCHES "\n")
      message(FATAL_ERROR "a file name with a newline cannot be recorded: ${path}")
    endif()
    list(APPEND files "${path}")
    get_filename_component(folder "${path}" DIRECTORY)
    while(NOT folder STREQUAL "")
      if(NOT folder IN_LIST chromafall_existing_folders)
        list(APPEND folders "${folder}")
      endif()
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_ITEM files "${chromafall_record}")
  list(REMOVE_DUPLICATES files)
  list(REMOVE_DUPLICATES folders)
  # Deepest first: a folder is removed after everything in it.
  list(SORT folders)
  list(REVERSE folders)
  set(text "${chromafall_record_header}: what cmake --install put into this prefix; tools/uninstall.sh <prefix> removes it\n")
  foreach(path IN LISTS files)
    string(APPEND text "file ${path}\n")
  endforeach()
  foreach(path IN LISTS folders)
    string(APPEND text "folder ${path}\n")
  endforeach()
  message(STATUS "Recording: ${root}/${chromafall_record}")
  file(WRITE "${root}/${chromafall_record}" "${text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/${chromafall_record}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

cmake_policy(POP)
