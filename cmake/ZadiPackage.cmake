# Installation on Linux and the Debian package (`make package`): the program, its ringtone, the
# desktop entry that makes it the handler of tel/sip/sips/callto links, its icons in the hicolor
# theme (rendered from the brand's SVG logo), the AppStream metainfo, and the Debian
# copyright and changelog.
include(GNUInstallDirs)

set(ZADI_HOMEPAGE_URL "https://quorvix.example/zadi" CACHE STRING "The product's web page")
set(ZADI_SCREENSHOT_URL "https://quorvix.example/zadi/capturas" CACHE STRING
    "Where the screenshots named in the AppStream metainfo are published")
set(ZADI_DEB_MAINTAINER "Quorvix <suporte@quorvix.example>" CACHE STRING
    "Maintainer of the Debian package")
set(ZADI_RELEASE_DATE "2025-06-01" CACHE STRING "Release date (YYYY-MM-DD)")

set(ZADI_APP_ID com.quorvix.Zadi)
set(ZADI_DEB_VERSION "${PROJECT_VERSION}-1")
set(packaging ${CMAKE_SOURCE_DIR}/packaging/linux)
set(staged ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS quorvix-zadi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${ZADI_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging}/${ZADI_APP_ID}.metainfo.xml.in
    ${staged}/${ZADI_APP_ID}.metainfo.xml @ONLY)
install(FILES ${staged}/${ZADI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: the SVG as the scalable one, and PNGs at the usual sizes.
set(logo ${CMAKE_SOURCE_DIR}/src/app/screens/assets/brand/logo.svg)
find_program(ZADI_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_files)
foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${staged}/icons/${size}/${ZADI_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/${size}
        COMMAND ${ZADI_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${logo}
        DEPENDS ${logo} VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${logo} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${ZADI_APP_ID}.svg)

# Debian documentation: copyright, the compressed changelog and the manual page.
set(ZADI_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvix-zadi)
execute_process(COMMAND date -u -R -d "${ZADI_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE ZADI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${packaging}/changelog.in ${staged}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${staged}/changelog.Debian.gz
    COMMAND gzip -9 -n -c ${staged}/changelog.Debian > ${staged}/changelog.Debian.gz
    DEPENDS ${packaging}/changelog.in VERBATIM)
add_custom_command(OUTPUT ${staged}/quorvix-zadi.1.gz
    COMMAND gzip -9 -n -c ${packaging}/quorvix-zadi.1 > ${staged}/quorvix-zadi.1.gz
    DEPENDS ${packaging}/quorvix-zadi.1 VERBATIM)
add_custom_target(zadi_package_files ALL
    DEPENDS ${icon_files} ${staged}/changelog.Debian.gz ${staged}/quorvix-zadi.1.gz)
install(FILES ${packaging}/copyright ${staged}/changelog.Debian.gz DESTINATION ${ZADI_DOC_DIR})
install(FILES ${staged}/quorvix-zadi.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvix-zadi)
set(CPACK_PACKAGE_VENDOR Quorvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZADI_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZADI_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "softphone SIP para telefonia empresarial")
# The extended description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "O Quorvix Zadi registra um ou mais ramais de um PABX por SIP sobre WebSocket
seguro e faz e recebe ligações de voz com áudio WebRTC: espera, mudo, DTMF,
transferência, painel de ramais, histórico e agenda de contatos. Abre links
tel:, sip:, sips: e callto:.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found by dpkg-shlibdeps: QML modules, the Qt platform plugins,
# GStreamer plugins for WebRTC audio, the Secret Service client, the link registration tool.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, \
qml6-module-qtqml, qml6-module-qtquick-shapes, qml6-module-qt5compat-graphicaleffects, \
qml6-module-qt-labs-platform, qt6-qpa-plugins, libqt6svg6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, \
gstreamer1.0-plugins-bad, gstreamer1.0-nice, gstreamer1.0-pulseaudio, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, gnome-keyring | kwalletmanager")
include(CPack)
