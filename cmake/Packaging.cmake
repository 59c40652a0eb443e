# SPDX-License-Identifier: MIT
# make package: a Debian package of what `make install` installs, its dependencies read from the
# shared libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvash)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Torvash developers <torvash@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyword-rank checker for marketplace sellers")
set(CPACK_PACKAGE_DESCRIPTION "Torvash fetches a marketplace's search result pages 1 to 100 for a keyword,
finds one seller's listings on each page, and lists page, title and link per
listing, in a window or on the command line (as a table or JSON lines).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
