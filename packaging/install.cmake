# Install rules and the Debian package (CPack): the tool, isp-pack, their man
# pages, the udev rules, the desktop file and its icon.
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

# Man pages are installed compressed, as Debian wants them.
find_program(ISP_GZIP gzip REQUIRED)
set(ispManPages)
foreach(page isp.1 isp-pack.1)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${ISP_GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/man/${page} > ${compressed}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/${page}
    COMMENT "Compressing the man page ${page}")
  list(APPEND ispManPages ${compressed})
endforeach()
add_custom_target(isp-man-pages ALL DEPENDS ${ispManPages})

install(TARGETS isp isp-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ispManPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/70-isp.rules DESTINATION ${ISP_UDEV_RULES_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/isp.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/isp.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/docs/install.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(PROJECT_VERSION)
  set(ISP_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(ISP_PACKAGE_VERSION 0.1.0)
endif()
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
install(FILES ${ispChangelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})


set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME isp)
set(CPACK_PACKAGE_VERSION ${ISP_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${ISP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware-update tool for alarm-system devices")
# The synopsis is the summary above; CPack indents each line of the body.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "isp brings a device into its boot loader over a serial port or USB HID,
identifies it, and writes, verifies and restarts its firmware, in a Qt
window or from a script with an exit code. isp-pack appends firmware
packages to a copy of the tool. The package carries no firmware.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The rules name the plugdev group; udev and the desktop menu are optional.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The package check itself: it must find each fault it is there to find.
if(ISP_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME package_check_finds_faults
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_package_test.py
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/packaging/70-isp.rules)
  set_tests_properties(package_check_finds_faults PROPERTIES LABELS unit TIMEOUT 300)
endif()
