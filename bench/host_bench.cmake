# Capture steps per second of wall time through the carried module.
if(TARGET probehostmode AND TARGET swfbuilder)
  add_executable(rwt_host_benchmark ${CMAKE_CURRENT_LIST_DIR}/HostBenchmark.cpp)
  target_include_directories(rwt_host_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
  target_link_libraries(rwt_host_benchmark PRIVATE probehostmode swfbuilder rwtplayerblob rwtmovies)
endif()
