# The control service's unit, in every build: its keys, and systemd-analyze verify's verdict.
add_test(NAME Package.ServiceUnitHoldsItsKeys
         COMMAND ${PROJECT_SOURCE_DIR}/packaging/check_package.sh unit
                 ${PROJECT_SOURCE_DIR}/packaging/tq710-serve.service)

# The Debian package of a Release build: made and unpacked once, then its files, its control
# fields, its programs, their hardening and lintian's verdict each a test of their own.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set(check ${PROJECT_SOURCE_DIR}/packaging/check_package.sh)
    set(dir ${CMAKE_BINARY_DIR}/package-check)

    add_test(NAME Package.Build
             COMMAND ${check} build ${dir} ${CMAKE_CPACK_COMMAND}
                     ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
    set_tests_properties(Package.Build PROPERTIES FIXTURES_SETUP tq_package)

    add_test(NAME Package.HoldsTheListedFiles
             COMMAND ${check} files ${dir} ${PROJECT_SOURCE_DIR}/packaging/package-files.txt)
    add_test(NAME Package.ControlFields COMMAND ${check} fields ${dir} ${PROJECT_VERSION})
    add_test(NAME Package.ProgramsRun COMMAND ${check} run ${dir} ${PROJECT_VERSION})
    add_test(NAME Package.ProgramsAreHardened COMMAND ${check} hardened ${dir})
    add_test(NAME Package.LintianFindsNoError COMMAND ${check} lintian ${dir})
    set_tests_properties(Package.HoldsTheListedFiles Package.ControlFields Package.ProgramsRun
                         Package.ProgramsAreHardened Package.LintianFindsNoError
                         PROPERTIES FIXTURES_REQUIRED tq_package)
endif()
