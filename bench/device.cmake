add_executable(bench_device device_bench.cpp)
target_link_libraries(bench_device PRIVATE tq_device benchmark::benchmark benchmark::benchmark_main tq_warnings)
