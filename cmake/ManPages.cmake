# The manual pages keytrig(1) and keytrig-cli(1), made at build time by help2man from each
# program's --help and --version, so that they list the options the programs have. The
# other sections are kept in docs/man/<program>.h2m.
if(KEYTRIG_SANITIZE OR KEYTRIG_BUILD_FUZZ)
    return()  # no user installs a sanitizer build
endif()
find_program(KEYTRIG_HELP2MAN help2man)
if(NOT KEYTRIG_HELP2MAN)
    message(STATUS "No help2man: the manual pages are not built (Debian package help2man)")
    return()
endif()

include(GNUInstallDirs)
set(man_folder ${PROJECT_BINARY_DIR}/man)
set(man_source ${PROJECT_SOURCE_DIR}/docs/man)
file(MAKE_DIRECTORY ${man_folder})
set(man_programs keytrig-cli)
if(KEYTRIG_BUILD_APP)
    list(APPEND man_programs keytrig)
endif()
set(man_pages)
foreach(program IN LISTS man_programs)
    set(page ${man_folder}/${program}.1.gz)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${man_source}/make-man-page.sh $<TARGET_FILE:${program}>
                ${man_source}/${program}.h2m ${page}
        DEPENDS ${program} ${man_source}/${program}.h2m ${man_source}/make-man-page.sh
                ${man_source}/cli-commands-section.sh
        COMMENT "Manual page ${program}(1)"
        VERBATIM)
    list(APPEND man_pages ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(keytrig_man_pages ALL DEPENDS ${man_pages})
