tq_add_test(device_tests
    device_assembler_tests.cpp
    device_bus_tests.cpp
    device_dspsim_tests.cpp
    device_fault_tests.cpp
    device_options_tests.cpp
    device_pty_host_tests.cpp
    device_state_tests.cpp
)
target_link_libraries(device_tests PRIVATE tq_device)
# The end-to-end test starts the real executable as a child process.
add_dependencies(device_tests dspsim)
target_compile_definitions(device_tests PRIVATE DSPSIM_PATH="$<TARGET_FILE:dspsim>")
