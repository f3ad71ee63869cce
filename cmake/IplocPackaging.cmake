# Packaging: `cpack -G DEB` in the build tree makes iploc_<version>_<arch>.deb from the install
# rules (the three programs, the location data and its licenses, the desktop entry and icon, the
# manual pages and the systemd user unit). Its dependencies are worked out from the programs'
# shared libraries (dpkg-shlibdeps), plus what they load at run time.
set(CPACK_PACKAGE_NAME iploc)
set(CPACK_PACKAGE_VENDOR "iploc developers")
set(CPACK_PACKAGE_CONTACT "iploc developers <iploc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the geographic location of IP addresses")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "iploc looks up the location of IP addresses one at a time or a whole column of a\n\
spreadsheet, keeps batch results in a local store so an interrupted run resumes, and exports them\n\
into a new .xlsx workbook. It has a window (iploc-gui), a command line (iploc) and a local HTTPS\n\
location service (iploc-service) that answers from the IP databases shipped with it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform plugins for the window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install into the staging root through DESTDIR, so that CMAKE_INSTALL_PREFIX is /usr while
# installing: the systemd unit is written with the installed path of the service.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
