# `make deb` (cpack -G DEB in the build folder): the Debian package of the programs,
# installed into /usr, its library dependencies found by dpkg-shlibdeps.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME approxia)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the Approxia developers")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# Installed as for any prefix: the desktop entry and the manual pages name /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only what the programs need; the tests and benchmarks install nothing.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found by dpkg-shlibdeps: the SVG icon's image plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The address the project's commits carry: it has no other.
set(APPROXIA_MAINTAINER "Approxia developers <maintainers@users.noreply.c-seed-e982a150.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${APPROXIA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "least-squares curve fitting of two-column data
Approxia fits a polynomial of a chosen degree, or the exponential
Y = A*exp(B*x), to the points of a plain text file with two columns of
numbers, computing in 80-bit extended precision. The window shows the
coefficients, the residual standard deviation and a table of observed and
fitted values, and draws the points with the fitted curve; reports go to a
results file, graphs to GIF files or the clipboard.
.
approxia-fit does the same on the command line, without a display.
The interface is in Russian.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
