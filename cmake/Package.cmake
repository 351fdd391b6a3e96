# The Debian package, written by CPack (scripts/package.sh): everything `cmake --install`
# installs, under /usr, with the dependencies that dpkg-shlibdeps finds. The MIME, desktop
# and icon databases are updated by the file triggers of shared-mime-info,
# desktop-file-utils and the icon theme, so the package needs no maintainer scripts.
include(GNUInstallDirs)
set(KEYTRIG_PACKAGE_MAINTAINER "The Keytrig developers <maintainers@keytrig.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Debian wants the copyright file and a compressed changelog in the package's doc folder.
set(package_docs ${CMAKE_INSTALL_DATADIR}/doc/keytrig)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/packaging/changelog' > '${changelog}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(keytrig_package_changelog ALL DEPENDS ${changelog})
install(FILES packaging/copyright ${changelog} DESTINATION ${package_docs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keytrig)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KEYTRIG_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://keytrig.org/)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keytrig turns the 128 keys of a MIDI keyboard into players of 64-step
patterns for an external hardware rhythm sampler. Each key owns a tempo, a
sampler part and 64 steps; at every step that is switched on, Keytrig sends
the sampler NRPN controller writes that set the part's sound and then the
part's trigger note. Key settings are edited in dialogs and saved as preset
files.
.
The package holds the window program keytrig and the command-line tool
keytrig-cli, which plays presets without a screen, renders performances
offline to MIDI files, converts presets to and from JSON and reports their
load on a MIDI cable.")
include(CPack)
