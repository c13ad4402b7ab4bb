add_executable(mcl_bench ${CMAKE_CURRENT_LIST_DIR}/MclBench.cpp)
target_link_libraries(mcl_bench PRIVATE mcl)
