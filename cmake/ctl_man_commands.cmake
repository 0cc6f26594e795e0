# Writes the help2man include file of tq710ctl's manual page: a section that holds, for every
# command its --help lists, that command's own help (tq710ctl COMMAND --help), so that the page
# says what each command does and, under set, lists the fields. Run at build time:
#   cmake -DCTL=path/to/tq710ctl -DOUT=file.h2m -P ctl_man_commands.cmake
if(NOT CTL OR NOT OUT)
    message(FATAL_ERROR "usage: cmake -DCTL=tq710ctl -DOUT=file.h2m -P ctl_man_commands.cmake")
endif()

function(ctl_help out)
    execute_process(COMMAND ${CTL} ${ARGN} --help
                    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${CTL} ${ARGN} --help failed (${rc}): ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands are the first words of the lines of the "Commands:" list of the global help,
# indented by two blanks; the list ends at the first empty line.
ctl_help(global)
string(REPLACE ";" "\\;" global "${global}")
string(REPLACE "\n" ";" lines "${global}")
set(commands "")
set(in_list OFF)
foreach(line IN LISTS lines)
    if(line STREQUAL "Commands:")
        set(in_list ON)
    elseif(in_list AND line STREQUAL "")
        break()
    elseif(in_list AND line MATCHES "^  ([a-z][a-z-]*)")
        list(APPEND commands ${CMAKE_MATCH_1})
    endif()
endforeach()
list(REMOVE_DUPLICATES commands)
list(LENGTH commands count)
if(count EQUAL 0)
    message(FATAL_ERROR "no commands found in the help of ${CTL}")
endif()

# Each help is set as it prints (no filling), with roff's escape character, a leading dot or
# quote, a leading bracket or slash (help2man's own markers) and the minus signs of options
# made literal.
set(page "[COMMANDS IN DETAIL]\n")
foreach(command IN LISTS commands)
    ctl_help(help ${command})
    string(REPLACE "\\" "\\e" help "${help}")
    string(REPLACE "-" "\\-" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'[/])" "\\1\\\\&\\2" help "${help}")
    string(APPEND page ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT} "${page}")
