# tq_man_page(target "what it is"): the target's manual page, written by help2man from the
# program's own --help, so that the page lists the options the program has. Installed
# compressed, as Debian wants manual pages.
find_program(TQ_HELP2MAN NAMES help2man REQUIRED)
find_program(TQ_GZIP NAMES gzip REQUIRED)

function(tq_man_page target name)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    # The version is given, not asked for: help2man then names the page after the
    # executable, as man and whatis look it up, and a program without --version gets one.
    # A Qt program needs a platform even to print its help; the build may have no display.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${TQ_HELP2MAN} --no-info --name=${name} --version-string=${PROJECT_VERSION}
                --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${TQ_GZIP} -9nf ${page}
        DEPENDS ${target}
        COMMENT "Writing the manual page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
