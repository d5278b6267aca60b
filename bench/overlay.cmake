target_link_libraries(tuvo_bench PRIVATE tuvo_engine Qt6::Widgets)
