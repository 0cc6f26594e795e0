# The real window against dspsim over a pseudo-terminal.
tq_add_test(e2e_tests app_test_main.cpp e2e_support.h e2e_link_tests.cpp)
target_link_libraries(e2e_tests PRIVATE tq_app tq_device)
add_dependencies(e2e_tests dspsim)
target_compile_definitions(e2e_tests PRIVATE DSPSIM_PATH="$<TARGET_FILE:dspsim>")
add_dependencies(e2e_tests tq710prm)
target_compile_definitions(e2e_tests PRIVATE TQ710PRM_PATH="$<TARGET_FILE:tq710prm>")
