# The Debian package, made by `cpack -G DEB` in a Release build folder. It holds whatever the
# install() rules of the targets and of packaging/ put under the prefix: a new executable with
# its own install() rules is in the next package without a change here.
set(CPACK_PACKAGE_NAME tq710prm)
set(CPACK_PACKAGE_VENDOR "TQ710-PRM maintainers")
set(TQ_PACKAGE_MAINTAINER
    "TQ710-PRM maintainers <maintainers@users.noreply.c-seed-4356d6cc.example>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${TQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control program for the TQ710 three-way loudspeaker processor")
# The long description, one paragraph a blank line, as dpkg shows it.
set(CPACK_PACKAGE_DESCRIPTION "\
TQ710-PRM sets up the TQ710 digital loudspeaker processor and amplifier: one
Main input and High, Mid and Low outputs, each with a ten-band equaliser,
crossovers, gain, delay and polarity. It draws the response of each channel and
of the summed outputs, keeps the unit's presets in files, imports filters
designed in REW or Equalizer APO fitted to the unit's own filters, and finds
and renumbers units on an RS-485 bus. It talks to the unit over a serial port,
USB HID, or a serial device server on the network (raw TCP or RFC 2217). A udev
rule lets the user at the seat open the USB interface.

The package also holds tq710ctl, the same control from a shell (read and change
settings, presets and preset files, filter files, device ids), and dspsim, an
emulator of the unit on a pseudo-terminal, for trying both without hardware.
The systemd unit tq710-serve.service, installed disabled, runs tq710ctl serve,
which answers HTTP/JSON for home and building automation.")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps. Qt loads its platform plugins at run time, so no
# library names them: without qt6-qpa-plugins the window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Metric twins of the fonts the window asks for by name, and the Chinese captions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-noto-cjk")

# A Release build is what a package is made from, and the package holds the manual pages
# (cmake/man_page.cmake requires help2man there unless told otherwise).
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT TQ_BUILD_MAN_PAGES)
    message(WARNING "TQ_MAN_PAGES is OFF: a package made from this build lacks the manual pages")
endif()

include(CPack)
