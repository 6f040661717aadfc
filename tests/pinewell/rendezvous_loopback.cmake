# The spray test sends forged answers to every UDP port of the machine, which
# would refuse any other test's login or update check running meanwhile.
tarnwick_test(pinewell_rendezvous_loopback_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/rendezvous_loopback_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/rendezvous_server_double.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/fake_channel.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core
              ALONE RendezvousLoopbackTest.AnswersSprayedOverEveryPortAreNeverTaken)
