# The Debian package: `cpack -G DEB` in a build folder (scripts/package makes an optimised one)
# gives wendmoor-mmu_<version>_<arch>.deb, the installed copy under /usr. Its library
# dependencies come from dpkg-shlibdeps (package dpkg-dev), read off the programs themselves.
set(CPACK_PACKAGE_NAME wendmoor-mmu)
set(CPACK_PACKAGE_VENDOR "Wendmoor MMU developers")
set(CPACK_PACKAGE_CONTACT "Wendmoor MMU developers <mmu@wendmoor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Message memory editor for Wendmoor serial devices")
set(CPACK_PACKAGE_DESCRIPTION
  "Finds a Wendmoor message-memory device on a serial port, reads and writes its messages, and
keeps a message book of ten groups of twenty messages. Includes wendmoor-devsim, which plays a
device on a pseudo-terminal for trying the utility without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
