# cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -P check_format.cmake
# Fails, naming the files, when clang-format would change any of them.
file(GLOB_RECURSE files LIST_DIRECTORIES false
     ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
     ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
     ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
if(NOT files)
    message(FATAL_ERROR "no C++ files found under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                RESULT_VARIABLE rc ERROR_VARIABLE report)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "not formatted with .clang-format:\n${report}")
endif()
list(LENGTH files count)
message(STATUS "${count} files follow .clang-format")
