# The real program in network namespaces, attacked from its LAN: runs only as
# root (it makes the namespaces with ip), skipped otherwise. The minute-long
# floods of connections take every core they get, so they run alone.
tarnwick_test(pinewell_program_lan_attack_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_lan_attack_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/peer_doubles.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/rendezvous_server_double.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/connection_viewer.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core
              ALONE ProgramLanAttackTest.AFloodOfConnectionsWritesAFewLinesASecond:ProgramLanAttackTest.ViewersLogInWithinASecondDuringAFloodOfConnectionsThatCloseAtOnce:ProgramLanAttackTest.AFloodUnderAFileLimitOfThreeHundredWritesAFewLinesAndLetsAViewerIn:ProgramLanAttackTest.ViewersLogInDuringConnectionsHeldOpenFromFiveThousandAddresses)
target_compile_definitions(pinewell_program_lan_attack_test
                           PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(pinewell_program_lan_attack_test Tarnwick program_font)
