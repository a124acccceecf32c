# The Windows build's Allegro (static, core library only) and the program's Windows parts: a
# GUI-subsystem program, linked without any DLL beyond Windows' own, stripped, with its manifest.

enable_language(RC)  # the manifest goes in as a resource

find_path(ALLEGRO_INCLUDE_DIR allegro.h REQUIRED)
find_library(ALLEGRO_LIBRARY NAMES alleg REQUIRED)

add_library(Allegro::allegro STATIC IMPORTED)
set_target_properties(Allegro::allegro PROPERTIES
  IMPORTED_LOCATION ${ALLEGRO_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ALLEGRO_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS ALLEGRO_STATICLINK
  # What Allegro's Windows drivers call: windowing, DirectDraw, DirectInput, DirectSound, sound.
  INTERFACE_LINK_LIBRARIES "kernel32;user32;gdi32;comdlg32;ole32;dinput;ddraw;dxguid;winmm;dsound")

# The icon of the window and of the program file: the desktop icons of the native build, packed
# into one .ico by tools/windows/build.sh.
set(CHROMAFALL_ICON "" CACHE FILEPATH "The program's icon (.ico)")

# chromafall_windows_program(TARGET): -mwindows (no console window of its own), everything
# linked in, the manifest (the UTF-8 code page, for folder names in any language), the version
# resource and the icon.
function(chromafall_windows_program target)
  set(manifest ${CMAKE_BINARY_DIR}/chromafall.manifest)
  set(resources ${CMAKE_BINARY_DIR}/${target}_resources.rc)
  configure_file(${CMAKE_SOURCE_DIR}/tools/windows/chromafall.manifest.in ${manifest} @ONLY)
  # Resource 1 of type 24 (RT_MANIFEST): the manifest Windows reads when it starts the program.
  set(lines "1 24 \"${manifest}\"\n")
  # The version resource, which Explorer's Details and Task Manager show: the release from NEWS
  # and the copyright line of LICENSE.
  file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT copyright)
    message(FATAL_ERROR "LICENSE has no Copyright line")
  endif()
  # Who holds it is the publisher (the company of the resource), as tools/windows/build.sh
  # gives it to the setup.
  string(REGEX REPLACE "^Copyright +(\\([cC]\\) +)?[0-9][0-9, -]* +" "" publisher "${copyright}")
  if(publisher STREQUAL copyright OR NOT publisher)
    message(FATAL_ERROR "LICENSE's Copyright line names no holder: ${copyright}")
  endif()
  string(REPLACE "\"" "\"\"" copyright "${copyright}")
  string(REPLACE "\"" "\"\"" publisher "${publisher}")
  set(numbers "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  string(APPEND lines
    "1 VERSIONINFO\n"
    "FILEVERSION ${numbers}\n"
    "PRODUCTVERSION ${numbers}\n"
    "FILEOS 0x40004\n"  # VOS_NT_WINDOWS32
    "FILETYPE 1\n"  # VFT_APP
    "BEGIN\n"
    "  BLOCK \"StringFileInfo\"\n"
    "  BEGIN\n"
    "    BLOCK \"040904B0\"\n"  # US English, UTF-16
    "    BEGIN\n"
    "      VALUE \"ProductName\", \"Chromafall\"\n"
    "      VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"\n"
    "      VALUE \"FileVersion\", \"${PROJECT_VERSION}\"\n"
    "      VALUE \"FileDescription\", \"Chromafall\"\n"
    "      VALUE \"CompanyName\", \"${publisher}\"\n"
    "      VALUE \"LegalCopyright\", \"${copyright}\"\n"
    "      VALUE \"InternalName\", \"${target}\"\n"
    "      VALUE \"OriginalFilename\", \"${target}.exe\"\n"
    "    END\n"
    "  END\n"
    "  BLOCK \"VarFileInfo\"\n"
    "  BEGIN\n"
    "    VALUE \"Translation\", 0x409, 1200\n"
    "  END\n"
    "END\n")
  if(CHROMAFALL_ICON)
    # The name Allegro's window class loads its icon by.
    string(APPEND lines "allegro_icon ICON \"${CHROMAFALL_ICON}\"\n")
  endif()
  file(WRITE ${resources} "${lines}")
  target_sources(${target} PRIVATE ${resources})
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  # Stripped, and no link time in the header: the same sources give the same program.
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s
    -Wl,--no-insert-timestamp)
endfunction()
