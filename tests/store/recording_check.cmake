# A tool, not a test: looks over a recording root left by a run by hand
# (a full disk, a killed process) and plays it back; see its source.
add_executable(tarnwick_recording_check ${CMAKE_CURRENT_LIST_DIR}/recording_check.cpp)
target_link_libraries(tarnwick_recording_check PRIVATE store)
