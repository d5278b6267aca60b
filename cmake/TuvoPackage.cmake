# The Debian package: `cpack -G DEB` in the build folder. Installs under /usr; the shared
# libraries it needs come from dpkg-shlibdeps, the GStreamer elements and the Qt platform
# plugin it loads at run time are named below. The desktop, MIME, icon and manual-page caches
# are refreshed by the triggers of the packages that own them, so no maintainer scripts are
# needed to install or remove it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tuvo-dvd)
set(CPACK_PACKAGE_VENDOR "The Tuvo_DVD developers")
set(CPACK_PACKAGE_CONTACT "Tuvo_DVD developers <dev@tuvo.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "media and DVD player with subtitles and a remote control")
set(CPACK_PACKAGE_DESCRIPTION
    "Tuvo_DVD plays media files, multi-part movies, DVD-Video with its menus and audio CDs. "
    "It draws subtitles, an on-screen display and an on-screen menu over the picture, and is "
    "driven by a skinned control panel, keys, a popup menu and an infra-red remote control.\n"
    "Beside the player come five GStreamer modules: a CD-audio source, an MPEG-1 system "
    "stream multiplexer, MPEG video and audio encoders and an AC-3 decoder.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-ugly, fonts-ocr-a, desktop-file-utils, shared-mime-info, hicolor-icon-theme")
include(CPack)
