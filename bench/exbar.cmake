# Task pane: a full repaint of the program's pane, a hover change and one animation tick.
#   QT_QPA_PLATFORM=offscreen bench/exbar_bench
if(TARGET exbar)
    add_executable(exbar_bench ${CMAKE_CURRENT_LIST_DIR}/exbar_pane.cpp)
    target_include_directories(exbar_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/exbar)
    target_link_libraries(exbar_bench PRIVATE exbar benchmark::benchmark)
endif()
