# driver_bench: the transcoder driver beside the ffmpeg command-line tool (not a test).
# Run: build/bin/driver_bench [work-folder] [repeats] [formats]
add_executable(driver_bench ${CMAKE_CURRENT_LIST_DIR}/driver_bench.cpp)
target_link_libraries(driver_bench PRIVATE jxencoder jxaudiomeasure)
