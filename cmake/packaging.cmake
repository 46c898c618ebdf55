# `make package`: qelvo-mixer_<version>_<arch>.deb with the two programs, the simulator, the
# resources (built front-end, CA bundle) under /usr/share/qelvo-mixer, the menu entry, manual
# pages, and systemd units for running the service alone. Dependencies come from the binaries
# (dpkg-shlibdeps), never from a hand-written list.
if(WIN32 OR APPLE)
  return()
endif()
include(GNUInstallDirs)

set(QELVO_PACKAGE_MAINTAINER "Qelvo Mixer maintainers <maintainers@qelvo-mixer.example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(QELVO_PACKAGE_COMPRESSION xz CACHE STRING "Compression of the Debian package (xz, gzip, zstd)")

# Installing needs only what the package holds, not every benchmark and tool of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(package_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qelvo-mixer)
# A development build sorts before its release: 0.1.0~dev < 0.1.0.
string(REPLACE "-" "~" package_version "${QELVO_APP_VERSION_TEXT}")

install(FILES ${package_dir}/systemd/qelvo-mixer.service DESTINATION lib/systemd/system)
install(FILES ${package_dir}/systemd/qelvo-mixer-user.service DESTINATION lib/systemd/user
        RENAME qelvo-mixer.service)
install(FILES ${package_dir}/debian/copyright DESTINATION ${doc_dir})

# Debian wants manual pages and the changelog compressed with gzip -9n (no name, no time stamp).
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${generated}/changelog
     "qelvo-mixer (${package_version}) unstable; urgency=medium\n\n"
     "  * Built from the project's sources; see README.md for the changes.\n\n"
     " -- ${QELVO_PACKAGE_MAINTAINER}  ${changelog_date}\n")
set(gzipped ${generated}/changelog.gz)
foreach(page qelvo-mixer-server qelvo-mixer qelvo-console-sim)
  configure_file(${package_dir}/man/${page}.1 ${generated}/${page}.1 COPYONLY)
  list(APPEND gzipped ${generated}/${page}.1.gz)
endforeach()
foreach(file IN LISTS gzipped)
  string(REGEX REPLACE "\\.gz$" "" plain ${file})
  execute_process(COMMAND gzip -9nkf ${plain} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${generated}/changelog.gz DESTINATION ${doc_dir})
foreach(program qelvo-mixer-server qelvo-mixer qelvo-console-sim)
  if(TARGET ${program})
    install(FILES ${generated}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelvo-mixer)
set(CPACK_PACKAGE_VERSION "${package_version}")
set(CPACK_PACKAGE_CONTACT "${QELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control for Vantrel and Krovel mixing consoles")
set(CPACK_PACKAGE_DESCRIPTION "\
Qelvo Mixer controls a Vantrel 16/24/32 or Krovel 20/32 digital mixing
console over the LAN. A local service bridges web front-ends to the console:
the engineer's mixer view in a desktop window or any browser, and musicians'
monitor mixes on their phones.

The package holds the desktop program (window and tray icon), the service
alone with systemd units for a box at the stage, and a console simulator for
preparing a show without the hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tray menu opens the musicians' page in the default browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${package_dir}/debian/postinst ${package_dir}/debian/prerm ${package_dir}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "${QELVO_PACKAGE_COMPRESSION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
