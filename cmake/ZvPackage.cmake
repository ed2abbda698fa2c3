# The Debian package, made by CPack from the install rules: `cpack -G DEB` in the build folder
# (or `cmake --build build --target package`) writes zorvane_VERSION_ARCH.deb. It holds the
# client with its companions and the reference service, installed under /usr; its library
# dependencies are computed by dpkg-shlibdeps from the programs themselves.
set(ZV_PACKAGE_MAINTAINER "Zorvane Desktop Team <desktop@zorvane.test>"
    CACHE STRING "The Maintainer field of the Debian package")
set(ZV_PACKAGE_SECTION "misc" CACHE STRING "The Section field of the Debian package")
# What the programs need at run time that no library link shows: TLS for the web views and the
# HTTP client, the desktop's settings schemas and an icon theme.
set(ZV_PACKAGE_DEPENDS "glib-networking, gsettings-desktop-schemas, adwaita-icon-theme"
    CACHE STRING "Dependencies of the Debian package beyond the computed library ones")
# The address book and calendars to import from, and the scanner tools.
set(ZV_PACKAGE_RECOMMENDS "evolution-data-server, sane-utils"
    CACHE STRING "The Recommends field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR Zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Zorvane CRM and document service")
set(CPACK_PACKAGE_DESCRIPTION
    "The service's CRM pages in tabs, its documents opened in your own applications and checked\n"
    "back in when you save them, backups of every edit, contacts and calendars imported from\n"
    "the desktop, and scanning. The package holds zorvane-service too, the reference service\n"
    "the client can be tried against on one computer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Every component in one package: the service's rules are left out of a plain install only.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL client service)

set(CPACK_DEBIAN_PACKAGE_NAME zorvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "${ZV_PACKAGE_SECTION}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.zorvane.test/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ZV_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${ZV_PACKAGE_RECOMMENDS}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
