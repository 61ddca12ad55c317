# Installation and packages. `cmake --install` puts the programs in bin/, their manual pages
# in share/man/man1/, the README, copyright and changelog in share/doc/tabrivant-setup/, and on
# Linux the menu entry in share/applications/ and the icon in share/icons/hicolor/ (each PNG
# size of cmake/icons.cmake and the SVG). A stripped install (`cmake --install --strip`, and
# the package) strips the programs as Debian does, the .comment and .note sections included.
# CPack makes the Debian package from the same rules (scripts/package.sh); the Windows .zip is
# put together by that script from the windows build.
set(TABRIVANT_PACKAGE_NAME tabrivant-setup)
set(TABRIVANT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${TABRIVANT_PACKAGE_NAME})

if(NOT WIN32)
  # Manual pages and the changelog are installed compressed, as Debian keeps them; gzip -n
  # leaves no name or time in the file, so the package's contents are reproducible.
  find_program(TABRIVANT_GZIP gzip REQUIRED)
  set(TABRIVANT_MAN_PAGES tabrivant-setup tabrivant-diskset tabrivant-cfg)
  set(compressed)
  foreach(page IN LISTS TABRIVANT_MAN_PAGES)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
    set(output ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${TABRIVANT_GZIP} -9nc ${source} > ${output}
                       DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
                 ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
                     COMMAND ${TABRIVANT_GZIP} -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
                             > ${changelog}
                     DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
  add_custom_target(tabrivant_package_docs ALL DEPENDS ${compressed} ${changelog})
  install(FILES ${changelog} DESTINATION ${TABRIVANT_DOC_DIR})

  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tabrivant-setup.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN LISTS TABRIVANT_ICON_SIZES)
    install(FILES ${TABRIVANT_ICON_DIR}/tabrivant-setup-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tabrivant-setup.png)
  endforeach()
  install(FILES ${TABRIVANT_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # After the programs' own install rules (install rules keep the order of the source).
  set(installed_programs)
  foreach(program tabrivant-setup tabrivant-diskset tabrivant-cfg)
    if(TARGET ${program})
      list(APPEND installed_programs "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}")
    endif()
  endforeach()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            ${installed_programs} COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TABRIVANT_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${TABRIVANT_DOC_DIR})

set(CPACK_PACKAGE_NAME ${TABRIVANT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tabrivant")
set(CPACK_PACKAGE_CONTACT "Tabrivant Setup developers <setup@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup wizard for the Tabrivant DOS scoring program")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tabrivant-setup")
# The Qt 6 libraries and the C++ runtime are found by dpkg-shlibdeps, not listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The installation on Linux starts the DOS installer in DOSBox, or else with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dosbox, xdg-utils")
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack indents these lines and turns the
# empty one into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tabrivant Setup installs the DOS scoring program Tabrivant from its three-file
disk set (DISK1.EXE, DISK2.BIN, DISK3.BIN), or writes installation or update
floppies from it, in one window. Windows drive letters are mapped to host
folders through a dosdevices folder, as Wine does, and the DOS installer is
started in DOSBox when it is installed.

The package also holds tabrivant-diskset, which packs, lists, verifies and
extracts disk sets, and tabrivant-cfg, which shows the CS.CFG record the
scoring suite uses.")
include(CPack)
