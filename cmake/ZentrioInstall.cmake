# What `cmake --install` places and CPack packs into a .deb: the programs,
# the desktop entry with its icon, and the demo channel plan with the
# streams its channels play, under the usual prefixes.
include(GNUInstallDirs)

install(TARGETS zentrio-analyse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET zentrio)
  install(TARGETS zentrio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES app/install/zentrio.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES app/install/zentrio.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The demo: the plan names its streams relative to itself; installed, they
  # lie in streams/ beside it. The launcher finds the plan from where it is,
  # so the same files work under any prefix.
  set(_demo_dir ${CMAKE_INSTALL_DATADIR}/zentrio/demo)
  file(RELATIVE_PATH ZENTRIO_DEMO_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${_demo_dir})
  configure_file(app/install/zentrio-demo.in ${PROJECT_BINARY_DIR}/install/zentrio-demo @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/install/zentrio-demo
          DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(_plan_source ${PROJECT_SOURCE_DIR}/demo/demo-plan.ini)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_plan_source})
  file(STRINGS ${_plan_source} _plan_lines)
  file(READ ${_plan_source} _plan)
  set(_streams)
  foreach(_line IN LISTS _plan_lines)
    if(_line MATCHES "^[ \t]*[Ss][Tt][Rr][Ee][Aa][Mm][ \t]*=[ \t]*(.+[^ \t])[ \t]*$")
      set(_path ${CMAKE_MATCH_1})
      get_filename_component(_file ${_path} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR}/demo)
      get_filename_component(_name ${_path} NAME)
      string(REPLACE "${_path}" "streams/${_name}" _plan "${_plan}")
      list(APPEND _streams ${_file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _streams)
  file(WRITE ${PROJECT_BINARY_DIR}/install/demo-plan.ini "${_plan}")
  install(FILES ${PROJECT_BINARY_DIR}/install/demo-plan.ini
                ${PROJECT_SOURCE_DIR}/demo/demo-configurations.ini
          DESTINATION ${_demo_dir})
  # The long demo programme exists once scripts/make-demo-stream.sh has run.
  install(FILES ${_streams} DESTINATION ${_demo_dir}/streams OPTIONAL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentrio)
set(CPACK_PACKAGE_VENDOR "Zentrio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DVB transport-stream and RF analyser")
set(CPACK_PACKAGE_DESCRIPTION
    "TR 101 290 indicators, every PSI/SI table dissected, PIDs, services, bitrates, PCR \
accuracy, programme guide and the RF state of the KIRO USB receiver or of its \
emulation. The desktop analyser zentrio, the headless zentrio-analyse, and a demo \
channel plan for the emulated receiver (zentrio-demo).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zentrio developers")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the programs link (Qt, libusb, iconv's libc) become Depends;
# Qt's platform plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
