# The main window's suites; they need the window library, which waits for the graph view.
if(TARGET tq_app)
    tq_add_test(app_tests
        app_test_main.cpp
        app_test_support.h
        app_startup_tests.cpp
        app_channel_tests.cpp
        app_readback_tests.cpp
        app_bridge_tests.cpp
        app_sender_tests.cpp
    )
    target_link_libraries(app_tests PRIVATE tq_app)
endif()
