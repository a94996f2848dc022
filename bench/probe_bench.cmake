# probe_bench: probing short media files in one process, beside running ffprobe on each.
add_executable(probe_bench ${CMAKE_CURRENT_LIST_DIR}/probe_bench.cpp)
target_link_libraries(probe_bench PRIVATE jxencode_audio)
