# Every C++ file of the project is formatted with the checked-in .clang-format.
find_program(TQ_CLANG_FORMAT NAMES clang-format REQUIRED)
add_test(NAME Format.EveryFileFollowsClangFormat
         COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${TQ_CLANG_FORMAT}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_format.cmake)
