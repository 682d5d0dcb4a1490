# The window against faults of the line, as a program of its own beside the
# other window tests. Named so that its error boxes carry the program's title.
add_executable(fault_tests fault_test.cpp window_fixture.h ui_test_support.h)
set_target_properties(fault_tests PROPERTIES OUTPUT_NAME Sender.fault_tests)
target_link_libraries(fault_tests PRIVATE ui test_support device_logic Qt6::Test)
sender_warnings(fault_tests)
add_test(NAME fault_tests COMMAND fault_tests)
set_tests_properties(fault_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 600)
