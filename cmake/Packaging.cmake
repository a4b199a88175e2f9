# The Debian package: `cpack -G DEB` in a build folder (scripts/package makes an optimised one)
# gives wendmoor-mmu_<version>_<arch>.deb, the installed copy under /usr. Its library
# dependencies come from dpkg-shlibdeps (package dpkg-dev), read off the programs themselves.
# The copyright file and the changelog are in packaging/, the manual pages in docs/man/.
set(CPACK_PACKAGE_NAME wendmoor-mmu)
set(CPACK_PACKAGE_VENDOR "Wendmoor MMU developers")
set(CPACK_PACKAGE_CONTACT "Wendmoor MMU developers <mmu@wendmoor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Message memory editor for Wendmoor serial devices")
# The extended description as Debian shows it: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Finds a Wendmoor message-memory device on a serial port, reads and writes
its messages, and keeps a message book of ten groups of twenty messages.
wmmu does the same from the command line, for backups and scripts.
wendmoor-devsim plays a device on a pseudo-terminal, for trying the utility
without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs go in stripped, as Debian wants them, whatever the build: the debug information
# of a RelWithDebInfo build (the dev preset's) stays in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
