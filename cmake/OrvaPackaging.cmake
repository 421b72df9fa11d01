# Desktop integration and the Debian package. The programs and the sealed demo home install
# from their own CMakeLists; this adds what a desktop needs to offer ORVA and open *.ovz files
# with it, and CPack's description of the package.
set(ORVA_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

install(FILES "${ORVA_PACKAGING_DIR}/orva.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${ORVA_PACKAGING_DIR}/orva-mime.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME orva.xml)
install(FILES "${ORVA_PACKAGING_DIR}/orva.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
foreach(size IN ITEMS 48 256)
    install(FILES "${ORVA_PACKAGING_DIR}/orva-${size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME orva.png)
endforeach()

set(CPACK_PACKAGE_NAME orva)
set(CPACK_PACKAGE_VENDOR "ORVA")
set(CPACK_PACKAGE_CONTACT "ORVA maintainers <orva@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for tax report forms")
set(CPACK_PACKAGE_DESCRIPTION "Fills in tax report forms, calculates and checks them with the \
formulas of each form, saves and prints them. Ships a demo form repository and demo users.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the programs link (Qt 6, libxml2, OpenSSL, zlib, the C++ runtime) come
# from dpkg-shlibdeps; what is only loaded at run time is named here: the platform plugins of
# Qt's windowing and the fonts with the Kazakh letters.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
