# The whole conversion to MP4 beside ffmpeg encoding the same pictures.
if(TARGET samplemovie)
  add_executable(rwt_convert_benchmark ${CMAKE_CURRENT_LIST_DIR}/ConvertBenchmark.cpp)
  target_include_directories(rwt_convert_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(rwt_convert_benchmark PRIVATE RWT_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  target_link_libraries(rwt_convert_benchmark PRIVATE engine samplemovie flashhost rwtplayerblob rwtmovies)
endif()
