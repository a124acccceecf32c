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
# linked in, the manifest (the UTF-8 code page, for folder names in any language) and the icon.
function(chromafall_windows_program target)
  set(manifest ${CMAKE_BINARY_DIR}/chromafall.manifest)
  set(resources ${CMAKE_BINARY_DIR}/${target}_resources.rc)
  configure_file(${CMAKE_SOURCE_DIR}/tools/windows/chromafall.manifest.in ${manifest} @ONLY)
  # Resource 1 of type 24 (RT_MANIFEST): the manifest Windows reads when it starts the program.
  set(lines "1 24 \"${manifest}\"\n")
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
