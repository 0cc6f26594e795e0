if(TARGET tq_app)
    add_executable(bench_app app_bench.cpp)
    target_link_libraries(bench_app PRIVATE tq_app benchmark::benchmark tq_warnings)
endif()
