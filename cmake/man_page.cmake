# tq_man_page(target "what it is"): the target's manual page, written by help2man from the
# program's own --help, so that the page lists the options the program has. Installed
# compressed, as Debian wants manual pages.
#
# TQ_MAN_PAGES: ON requires help2man, OFF builds no pages, and left empty (the default) it is
# ON in a Release build, the one a package is made from, and otherwise builds the pages when
# help2man is there: a developer without it still gets the programs.
set(TQ_MAN_PAGES "" CACHE STRING
    "Manual pages: ON (help2man required), OFF, or empty for ON in Release, else if found")
set_property(CACHE TQ_MAN_PAGES PROPERTY STRINGS "" ON OFF)

find_program(TQ_GZIP NAMES gzip REQUIRED)

if(TQ_MAN_PAGES STREQUAL "")
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        set(tq_man_pages_required ON)
    else()
        set(tq_man_pages_required OFF)
    endif()
elseif(TQ_MAN_PAGES)
    set(tq_man_pages_required ON)
else()
    set(tq_man_pages_required OFF)
endif()

set(TQ_BUILD_MAN_PAGES OFF)
if(TQ_MAN_PAGES STREQUAL "" OR TQ_MAN_PAGES)
    find_program(TQ_HELP2MAN NAMES help2man)
    if(TQ_HELP2MAN)
        set(TQ_BUILD_MAN_PAGES ON)
    elseif(tq_man_pages_required)
        message(FATAL_ERROR
            "help2man not found. The manual pages are part of the package, and a Release build "
            "(the release and package presets) is what a package is made from, so it needs "
            "help2man: install it (apt-get install help2man, or scripts/setup.sh package), or "
            "configure with -DTQ_MAN_PAGES=OFF for a build without manual pages, which makes "
            "no complete package.")
    else()
        message(STATUS
            "help2man not found: building without manual pages (apt-get install help2man for "
            "them)")
    endif()
else()
    message(STATUS "TQ_MAN_PAGES is OFF: building without manual pages")
endif()

# tq_man_page(target "what it is" [INCLUDE_FROM script]): with INCLUDE_FROM, the cmake script
# `script`, run with -DCTL=<the executable> -DOUT=<file>, writes a help2man include file whose
# sections the page takes as well (tq710ctl's help of each command).
function(tq_man_page target name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "INCLUDE_FROM" "")
    if(NOT TQ_BUILD_MAN_PAGES)
        return()
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    set(include_options "")
    set(include_commands "")
    set(include_depends "")
    if(arg_INCLUDE_FROM)
        set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}.h2m)
        set(include_options --include=${include})
        set(include_commands COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                             ${CMAKE_COMMAND} -DCTL=$<TARGET_FILE:${target}> -DOUT=${include}
                             -P ${arg_INCLUDE_FROM})
        set(include_depends ${arg_INCLUDE_FROM})
    endif()
    # The version is given, not asked for: help2man then names the page after the
    # executable, as man and whatis look it up, and a program without --version gets one.
    # A Qt program needs a platform even to print its help; the build may have no display.
    add_custom_command(OUTPUT ${page}.gz
        ${include_commands}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${TQ_HELP2MAN} --no-info --name=${name} --version-string=${PROJECT_VERSION}
                ${include_options} --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${TQ_GZIP} -9nf ${page}
        DEPENDS ${target} ${include_depends}
        COMMENT "Writing the manual page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
