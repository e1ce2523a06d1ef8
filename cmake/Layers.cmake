cmake_policy(VERSION 3.25)
# The folders of src/ and tools/ and the folders each one stands on: a file
# may include from its own folder and from these, nothing else.
#   text <- store <- tree <- form <- ui <- app; ui also on importers and backup, for
#   the window's import from other programs
#   files (new files written whole) on text, under store
#   search, settings and cli (korvana-db's command table) on text (settings also on files);
#   highlight (the language of a snippet, the colouring engine) on text;
#   backup (copies, restore) on store, files, settings and cli; reading (check and
#   the terminal readers) on those and tree, search and backup;
#   interchange on store, tree and cli; importers (other programs' files) on
#   interchange (its JSON), and on backup, for the copy before an import;
#   tools assembles them
#   picking (the quick pick over a tree, and korvana-escolher's library) on store, tree, search and settings
set(KORVANA_LAYER_text "")
set(KORVANA_LAYER_files text)
set(KORVANA_LAYER_store text files)
set(KORVANA_LAYER_tree store text)
set(KORVANA_LAYER_search text)
set(KORVANA_LAYER_settings text files)
set(KORVANA_LAYER_cli text)
set(KORVANA_LAYER_highlight text)
set(KORVANA_LAYER_form tree store search settings text)
set(KORVANA_LAYER_picking search tree store settings text)
set(KORVANA_LAYER_ui picking form importers backup tree store search settings highlight text)
set(KORVANA_LAYER_interchange cli store tree settings highlight text files)
set(KORVANA_LAYER_backup cli store settings text files)
set(KORVANA_LAYER_reading backup cli store tree search settings text files)
set(KORVANA_LAYER_importers interchange backup cli store tree settings text files)
set(KORVANA_LAYER_app ui picking form backup settings tree store search highlight text)
set(KORVANA_LAYER_tools interchange backup reading importers cli settings tree store search text files)
set(KORVANA_LAYERS text files store tree search settings cli highlight form picking ui interchange backup reading importers app tools)

# Stops with the file and the include that runs against the layers.
function(korvana_check_layers root)
  foreach(folder ${KORVANA_LAYERS})
    set(allowed ${folder} ${KORVANA_LAYER_${folder}})
    if(folder STREQUAL "tools")
      set(dir ${root}/tools)
    else()
      set(dir ${root}/src/${folder})
    endif()
    file(GLOB files ${dir}/*.cpp ${dir}/*.h)
    foreach(f ${files})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z_]+/")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z_]+)/.*" "\\1" used "${line}")
        if(NOT used IN_LIST allowed)
          message(FATAL_ERROR "${f} includes \"${used}/...\": ${folder} stands only on ${KORVANA_LAYER_${folder}}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# Run as a script at build time: cmake -DKORVANA_ROOT=... -P Layers.cmake
if(CMAKE_SCRIPT_MODE_FILE AND KORVANA_ROOT)
  korvana_check_layers(${KORVANA_ROOT})
endif()
