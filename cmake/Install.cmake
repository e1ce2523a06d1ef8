# Installing like a desktop program (freedesktop layout) and the Debian package.
include(GNUInstallDirs)

set(KORVANA_APP_ID org.korvana.Korvana)
set(KORVANA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KORVANA_DATA ${CMAKE_SOURCE_DIR}/data)

if(TARGET korvana)
  # The window's icon, built into the program.
  set(icon_files "")
  foreach(size ${KORVANA_ICON_SIZES})
    list(APPEND icon_files ${KORVANA_DATA}/icons/korvana-${size}.png)
  endforeach()
  qt_add_resources(korvana korvana_icons PREFIX /icons BASE ${KORVANA_DATA}/icons FILES ${icon_files})
  # An installed program keeps its settings with the user even where it may
  # write (run as root).
  target_compile_definitions(korvana PRIVATE
    KORVANA_INSTALLED_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")
  install(TARGETS korvana RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${KORVANA_DATA}/korvana-start DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${KORVANA_DATA}/${KORVANA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KORVANA_DATA}/${KORVANA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${KORVANA_DATA}/icons/korvana.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${KORVANA_APP_ID}.svg)
  foreach(size ${KORVANA_ICON_SIZES})
    install(FILES ${KORVANA_DATA}/icons/korvana-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${KORVANA_APP_ID}.png)
  endforeach()
endif()

install(TARGETS korvana-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The language table and our language files, found from bin/../share/korvana.
list(TRANSFORM KORVANA_HIGHLIGHT_DATA PREPEND ${KORVANA_DATA}/highlight/ OUTPUT_VARIABLE korvana_highlight_files)
install(FILES ${korvana_highlight_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/korvana/highlight)

if(TARGET korvana-escolher)
  # The quick pick, for a desktop shortcut, with its own entry.
  install(TARGETS korvana-escolher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${KORVANA_DATA}/${KORVANA_APP_ID}.escolher.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The compiler's version note (.comment) is of no use in an installed
# program; Debian's own packages drop it as they strip.
if(CMAKE_OBJCOPY)
  set(korvana_programs korvana-db)
  if(TARGET korvana)
    list(APPEND korvana_programs korvana)
  endif()
  if(TARGET korvana-escolher)
    list(APPEND korvana_programs korvana-escolher)
  endif()
  foreach(program ${korvana_programs})
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                    RESULT_VARIABLE failed)
                  if(failed)
                    message(FATAL_ERROR \"objcopy could not drop .comment from ${program}\")
                  endif()")
  endforeach()
endif()

# Manual pages and the changelog are installed compressed, as Debian's policy
# asks (gzip -n: the same bytes at every build).
set(KORVANA_MANPAGES korvana-db)
if(TARGET korvana)
  list(APPEND KORVANA_MANPAGES korvana korvana-start korvana-escolher)
endif()
set(KORVANA_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/korvana)
set(korvana_docs "")
function(korvana_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9 -n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
foreach(page ${KORVANA_MANPAGES})
  korvana_gzip(${KORVANA_DATA}/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND korvana_docs ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  # The same page in Brazilian Portuguese, which man shows under a pt_BR locale.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man/pt_BR)
  korvana_gzip(${KORVANA_DATA}/pt_BR/${page}.1 ${CMAKE_BINARY_DIR}/man/pt_BR/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/pt_BR/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/pt_BR/man1)
  list(APPEND korvana_docs ${CMAKE_BINARY_DIR}/man/pt_BR/${page}.1.gz)
endforeach()
korvana_gzip(${KORVANA_DATA}/debian/changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
list(APPEND korvana_docs ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(korvana_docs ALL DEPENDS ${korvana_docs})
# The licence, as Debian's machine-readable copyright file, and the changelog.
install(FILES ${KORVANA_DATA}/debian/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${KORVANA_DOCDIR})
# lintian's tags that do not apply, each with the reason.
install(FILES ${KORVANA_DATA}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korvana)

# The Debian package: `cpack -G DEB` in a build configured with the prefix /usr
# (scripts/package.sh). Library dependencies come from dpkg-shlibdeps; what it
# cannot see (Qt's platform plugins, loaded at run time; source-highlight's
# language files, read at run time) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvana)
set(CPACK_PACKAGE_VENDOR "Korvana developers")
set(CPACK_PACKAGE_CONTACT "Korvana developers <korvana@korvana.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal library of source-code snippets")
set(CPACK_PACKAGE_DESCRIPTION
  "Korvana keeps source-code snippets in a tree of categories, each with its code\nand notes, in one SQLite file. Browse, copy, search and edit them in a small\nQt window that speaks Brazilian Portuguese.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The package's version is the changelog's latest entry: the program's
# version and a Debian revision.
file(STRINGS ${KORVANA_DATA}/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^korvana \\(([^-)]+)-([^)]+)\\) "
   OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/debian/changelog: the latest entry is not for version ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, libsource-highlight-common")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation | fonts-dejavu-core")
include(CPack)

# Bash completion for korvana-db, where bash-completion loads it on demand.
install(FILES ${KORVANA_DATA}/korvana-db.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME korvana-db)
