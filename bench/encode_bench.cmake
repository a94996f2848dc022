# encode_bench: Jx_Ea_EncodeAudio beside the ffmpeg command-line tool doing the same jobs (not a
# test). Run: build/bin/encode_bench [source.wav|-] [repeats] [formats]
add_executable(encode_bench ${CMAKE_CURRENT_LIST_DIR}/encode_bench.cpp)
target_link_libraries(encode_bench PRIVATE jxencode_audio jxaudiomeasure)
