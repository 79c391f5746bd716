# Suites that need more than their own library.

# Downloads against the loopback web folders: the download client, the web
# server of the local dealing server, and corvant-probe fetch run as a
# process of its own.
corvant_test_suite(http DEPS corvant_foundation corvant_dealer_web)
add_dependencies(corvant_tests_http corvant-probe)

# The connection road against the local dealing server in-process: the
# session manager, its connections and the proxy tunnel, and the server's
# own data files.
corvant_test_suite(dealer DEPS corvant_dealer corvant_protocol corvant_trading_core corvant_chart_bars)
target_compile_definitions(corvant_tests_dealer PRIVATE
  CORVANT_DEALER_DEMO_DATA="${CORVANT_ROOT}/tools/corvant-dealer/demo/demo.dealer")

# The client's own data against the local dealing server in-process:
# instruments and user information, rate subscriptions, daily highs and
# lows, the client environment reports.
corvant_test_suite(client DEPS corvant_dealer corvant_data)

# The data manager and its tasks against the local dealing server
# in-process, and the stress run of views on several threads; the rates
# stream's consumers include the price alerts of the trading core.
corvant_test_suite(data_manager DEPS corvant_dealer corvant_data corvant_trading_core)

# The Qt backend of the drawing layer: pixels on a QImage (Qt Gui only).
if(TARGET corvant_platform_gdi_qt)
  corvant_test_suite(platform/gdi/qt DEPS corvant_platform_gdi_qt)
endif()

# The login's server work against the local dealing server in-process: the
# parameter update from its web folders, registrations, account changes.
corvant_test_suite(shell_login DEPS corvant_dealer corvant_dealer_web corvant_shell_core)
# The connecting window of the login and of the main window's reconnect
# against the local dealing server in-process, and the downloads' window
# against its web folders.
if(TARGET corvant_shell_ui)
  corvant_test_suite(shell_login/ui GUI DEPS corvant_shell_ui corvant_dealer corvant_dealer_web)
endif()

# Picture files of drawings on the Qt memory canvas (Qt Gui only).
if(TARGET corvant_platform_gdi_qt)
  corvant_test_suite(chart/picture/qt DEPS corvant_chart_picture corvant_platform_gdi_qt corvant_chart)
  target_sources(corvant_tests_chart_picture_qt PRIVATE ${CORVANT_ROOT}/tests/chart/picture/picture_support.cpp)
  # Qt's keyword macros (emit) from the Qt canvas would reach the chart headers in a batch.
  set_target_properties(corvant_tests_chart_picture_qt PROPERTIES UNITY_BUILD OFF)
endif()

# The trading roads (orders, the views' changes, payments, automatic strategy
# orders) against the local dealing server in-process.
corvant_test_suite(trading/road DEPS corvant_dealer corvant_trading_core corvant_account_core)

# The registration pages' real flow against the local dealing server
# in-process.
if(TARGET corvant_account_ui)
  corvant_test_suite(registration_ui GUI DEPS corvant_account_ui corvant_dealer corvant_dealer_web)
endif()

# The payment dialogs' requests against the local dealing server in-process.
if(TARGET corvant_account_ui)
  target_link_libraries(corvant_tests_account_ui PRIVATE corvant_dealer)
endif()

# The chat's windows and dialogs against the local dealing server in-process.
if(TARGET corvant_chat_ui)
  target_link_libraries(corvant_tests_chat_ui PRIVATE corvant_dealer)
endif()

# The frame's and the chart view's tests read the terminal's UI dump.
if(TARGET corvant_tests_shell_ui)
  target_link_libraries(corvant_tests_shell_ui PRIVATE corvant_ui_dump)
endif()
if(TARGET corvant_tests_chart_ui)
  target_link_libraries(corvant_tests_chart_ui PRIVATE corvant_ui_dump)
  # The chart's scripts through the program's own script dialogs.
  target_link_libraries(corvant_tests_chart_ui PRIVATE corvant_strategy_ui)
endif()

# The system library the build compiles (resources/sys), as the programs
# install it: its indicators' values, its strategies on a chart.
target_link_libraries(corvant_tests_strategy PRIVATE corvant_sys_library)
foreach(suite corvant_tests_chart_ui corvant_tests_strategy_ui)
  if(TARGET ${suite})
    target_link_libraries(${suite} PRIVATE corvant_sys_library)
  endif()
endforeach()

# The order window under the user's keys against the local dealing server
# in-process.
if(TARGET corvant_tests_trading_ui)
  target_link_libraries(corvant_tests_trading_ui PRIVATE corvant_dealer)
endif()

# The whole terminal with every kind of view, used as a trader uses it:
# keys through the main window's accelerators, clicks on its views, the
# menu's views, full screen and back; its chat against the local dealing
# server in-process.
if(TARGET corvant_chat_ui)
  corvant_test_suite(terminal_ui GUI DEPS corvant_chat_ui corvant_chart_ui corvant_strategy_ui corvant_trading_ui
                     corvant_dealer)
  # The chart's headers are read without Qt's keywords, apart from the rest.
  set_source_files_properties(${CORVANT_ROOT}/tests/terminal_ui/chart_services.cpp PROPERTIES
                              COMPILE_DEFINITIONS QT_NO_KEYWORDS SKIP_UNITY_BUILD_INCLUSION ON)
endif()
