# SPDX-License-Identifier: GPL-2.0-or-later
# Install rules and the Debian packages (CPack). isp: the tool, isp-pack,
# their man pages, the udev rules, the desktop file, its icon and AppStream
# metadata, and bash completion. isp-devsim: the device simulator and
# isp-demo, to try the tool without a device. Each has a debug-symbols package.
include(GNUInstallDirs)

# udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d, not /usr/local: an
# install under another prefix copies the file to /etc/udev/rules.d itself.
set(ISP_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rules are installed, relative to the prefix")

# The udev rules take the maker's USB vendor ID from the shared values.
file(READ ${ISP_VALUES_JSON} ispValuesText)
string(JSON ispHidVendor ERROR_VARIABLE ispHidVendorError GET "${ispValuesText}" hid vendorId)
if(ispHidVendorError OR NOT ispHidVendor MATCHES "^0[xX][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
  message(FATAL_ERROR "${ISP_VALUES_JSON}: hid.vendorId must be 0x and four hex digits "
                      "(read \"${ispHidVendor}\" ${ispHidVendorError})")
endif()
string(SUBSTRING "${ispHidVendor}" 2 4 ISP_HID_VENDOR)
string(TOLOWER "${ISP_HID_VENDOR}" ISP_HID_VENDOR)
configure_file(${CMAKE_CURRENT_LIST_DIR}/70-isp.rules.in ${CMAKE_BINARY_DIR}/packaging/70-isp.rules @ONLY)

# Man pages carry the project's version in their header and are installed
# compressed, as Debian wants them.
find_program(ISP_GZIP gzip REQUIRED)
set(ispManPages)
foreach(page isp.1 isp-pack.1 isp-devsim.1 isp-demo.1)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${page} ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${ISP_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/${page} > ${compressed}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page}
    COMMENT "Compressing the man page ${page}")
  list(APPEND ispManPages ${compressed})
endforeach()
add_custom_target(isp-man-pages ALL DEPENDS ${ispManPages})
list(POP_BACK ispManPages ispDemoPage ispDevsimPage)

configure_file(${CMAKE_CURRENT_LIST_DIR}/example.isp.isp.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/example.isp.isp.metainfo.xml @ONLY)

set(ispDocDir ${CMAKE_INSTALL_DATADIR}/doc/isp)
set(ispDevsimDocDir ${CMAKE_INSTALL_DATADIR}/doc/isp-devsim)
install(TARGETS isp isp-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT isp)
install(FILES ${ispManPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT isp)
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-isp.rules DESTINATION ${ISP_UDEV_RULES_DIR} COMPONENT isp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/isp.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT isp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/isp.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT isp)
install(FILES ${CMAKE_BINARY_DIR}/packaging/example.isp.isp.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT isp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/isp ${CMAKE_CURRENT_LIST_DIR}/completion/isp-pack
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT isp)
install(FILES ${CMAKE_SOURCE_DIR}/docs/install.md DESTINATION ${ispDocDir} COMPONENT isp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/examples/70-isp-adapter.rules DESTINATION ${ispDocDir}/examples COMPONENT isp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${ispDocDir} COMPONENT isp)

if(TARGET isp-devsim)
  install(TARGETS isp-devsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devsim)
  install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/devsim/isp-demo DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devsim)
  install(FILES ${ispDevsimPage} ${ispDemoPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT devsim)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${ispDevsimDocDir} COMPONENT devsim)
endif()

set(ISP_PACKAGE_VERSION ${PROJECT_VERSION})
set(ISP_PACKAGE_MAINTAINER "isp maintainers <maintainers@isp.example>")

# Debian wants the changelog of a native package compressed beside its copyright.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(ispChangelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${ispChangelog}
  COMMAND ${ISP_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${ispChangelog}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(isp-changelog ALL DEPENDS ${ispChangelog})
install(FILES ${ispChangelog} DESTINATION ${ispDocDir} COMPONENT isp)
if(TARGET isp-devsim)
  install(FILES ${ispChangelog} DESTINATION ${ispDevsimDocDir} COMPONENT devsim)
endif()


set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME isp)
set(CPACK_PACKAGE_VERSION ${ISP_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${ISP_PACKAGE_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL isp)
if(TARGET isp-devsim)
  list(APPEND CPACK_COMPONENTS_ALL devsim)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Each package's symbols in an isp-dbgsym / isp-devsim-dbgsym package.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_ISP_PACKAGE_NAME isp)
# The synopsis is the summary; CPack indents each line of the body.
set(CPACK_COMPONENT_ISP_DESCRIPTION "firmware-update tool for alarm-system devices
isp brings a device into its boot loader over a serial port or USB HID,
identifies it, and writes, verifies and restarts its firmware, in a Qt
window or from a script with an exit code. isp-pack appends firmware
packages to a copy of the tool. The package carries no firmware.")
# The rules name the plugdev group; udev and the desktop menu are optional.
set(CPACK_DEBIAN_ISP_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_ISP_PACKAGE_SUGGESTS "isp-devsim")

set(CPACK_DEBIAN_DEVSIM_PACKAGE_NAME isp-devsim)
set(CPACK_DEBIAN_DEVSIM_PACKAGE_SECTION electronics)
# isp-demo packs with the installed isp-pack into a copy of the installed isp.
set(CPACK_DEBIAN_DEVSIM_PACKAGE_DEPENDS "isp (= ${ISP_PACKAGE_VERSION})")
set(CPACK_COMPONENT_DEVSIM_DESCRIPTION "device simulator for the isp firmware-update tool
isp-devsim stands in the place of an alarm-system device (a control panel,
a keypad, a module, a bus of expanders) on a pseudo-terminal, so that a
technician or an integrator can try isp and their scripts without a device.
isp-demo packs demo firmware into a copy of isp in the user's cache folder
and updates a simulated control panel with it.")
include(CPack)

# The package check itself: it must find each fault it is there to find.
if(ISP_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME package_check_finds_faults
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_package_test.py
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/packaging)
  set_tests_properties(package_check_finds_faults PROPERTIES LABELS unit TIMEOUT 300)
  # Every source file names its licence (scripts/spdx adds the line).
  add_test(NAME source_files_name_their_licence
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/spdx --check)
  set_tests_properties(source_files_name_their_licence PROPERTIES LABELS unit TIMEOUT 60)
endif()
