# Pixel tests of the graph painting; they need a QGuiApplication (own main, offscreen).
tq_add_test(graph_view_tests graph_view_tests.cpp)
target_link_libraries(graph_view_tests PRIVATE tq_graph_view tq_model)
