# player_bench: render time per frame of corpus movies, at stage size and 2x,
# and the gain of reusing unchanged pictures.
if(TARGET probehost AND TARGET rwtplayer)
  add_executable(player_bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
  target_link_libraries(player_bench PRIVATE probehost)
  target_compile_definitions(player_bench PRIVATE RWT_CORPUS_DIR="${RWT_CORPUS_DIR}")
  add_dependencies(player_bench rwtplayer)
endif()
