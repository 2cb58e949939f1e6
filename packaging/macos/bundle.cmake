# The macOS application bundle "Hummingtide Helper.app": its Info.plist, its icon made from the
# SVG, and the ad hoc signature that carries the entitlements, made by one final step after
# everything else has been put into the bundle. A distributable copy, with Qt's frameworks inside
# and signed by a real identity under the hardened runtime, is made on request only.

set(HUMMINGTIDE_CODESIGN_IDENTITY "-" CACHE STRING
    "Identity that signs the distributable bundle (\"-\" signs ad hoc, without the hardened runtime)")
# macOS keeps the Automation answer for the code's signature: an ad hoc signature is its hash, so
# every rebuild is a stranger that must be allowed again. Any identity that stays (a self-signed
# code-signing certificate will do) keeps the answer across rebuilds.
set(HUMMINGTIDE_DEVELOPMENT_IDENTITY "-" CACHE STRING
    "Identity that signs the everyday bundle (\"-\" signs ad hoc)")
# The distributable copy carries Qt's licences and where Qt's source is; with qtbase's source of
# the same version, also every third-party notice of the shipped modules (packaging/macos/
# qt_notices.py).
set(HUMMINGTIDE_QTBASE_SOURCE_DIR "" CACHE PATH
    "qtbase's source of the Qt version built against, for the third-party notices (optional)")

function(hummingtide_macos_bundle target)
    set(macos_dir ${PROJECT_SOURCE_DIR}/packaging/macos)
    set(entitlements ${macos_dir}/hummingtide-helper.entitlements)

    # The Dock and Finder icon, rendered from the one SVG at every size an iconset holds.
    set(icns ${CMAKE_CURRENT_BINARY_DIR}/hummingtide-helper.icns)
    add_custom_command(OUTPUT ${icns}
        COMMAND ${CMAKE_COMMAND} -DSVG=${PROJECT_SOURCE_DIR}/packaging/hummingtide-helper.svg
                -DICNS=${icns} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}
                -P ${macos_dir}/make_icns.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/hummingtide-helper.svg ${macos_dir}/make_icns.cmake
        COMMENT "Rendering hummingtide-helper.icns"
        VERBATIM)
    target_sources(${target} PRIVATE ${icns})
    set_source_files_properties(${icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

    # Our licence and the notices of the libraries compiled into the executable travel with it.
    set(copyright ${PROJECT_SOURCE_DIR}/packaging/debian/copyright)
    target_sources(${target} PRIVATE ${copyright})
    set_source_files_properties(${copyright} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

    # The bundle, and the executable inside it, carry the application's name.
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "Hummingtide Helper"
        MACOSX_BUNDLE_INFO_PLIST ${macos_dir}/Info.plist.in
        MACOSX_BUNDLE_GUI_IDENTIFIER app.hummingtide.helper
        MACOSX_BUNDLE_BUNDLE_NAME "Hummingtide Helper"
        MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
        MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
        MACOSX_BUNDLE_ICON_FILE hummingtide-helper.icns)

    # Apple events to Spotify need the entitlement. The bundle a build makes runs on the Qt it was
    # built against (Homebrew's, say), signed by someone else or not at all: the hardened
    # runtime's library validation would refuse to load it, so every build is signed without it,
    # ad hoc or with the development identity. macOS asks for Automation consent all the same.
    # Signing is the last change to the bundle: it reruns whenever the executable, the Info.plist
    # written into the bundle, the icon, the copyright file or the entitlements change.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.signed)
    add_custom_command(OUTPUT ${stamp}
        COMMAND codesign --force --sign "${HUMMINGTIDE_DEVELOPMENT_IDENTITY}" --timestamp=none
                --entitlements "${entitlements}" "$<TARGET_BUNDLE_DIR:${target}>"
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${target} "$<TARGET_FILE:${target}>"
                "$<TARGET_BUNDLE_CONTENT_DIR:${target}>/Info.plist" ${icns} ${copyright}
                ${entitlements}
        COMMENT "Signing Hummingtide Helper.app ad hoc"
        VERBATIM)
    add_custom_target(${target}-signature ALL DEPENDS ${stamp})

    # The bundle to hand out, in dist/ of the build folder: a copy of the one above with Qt's
    # frameworks deployed into it, then signed with the identity under the hardened runtime and a
    # secure timestamp, as notarization requires; only now is every library inside signed by the
    # same identity, so library validation lets them load.
    find_program(MACDEPLOYQT macdeployqt HINTS "${Qt6_DIR}/../../../bin")
    add_custom_target(${target}-distributable
        COMMAND ${CMAKE_COMMAND} "-DBUNDLE=$<TARGET_BUNDLE_DIR:${target}>"
                "-DDIST_DIR=${CMAKE_CURRENT_BINARY_DIR}/dist" "-DMACDEPLOYQT=${MACDEPLOYQT}"
                "-DQT_PLUGINS_DIR=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}"
                "-DIDENTITY=${HUMMINGTIDE_CODESIGN_IDENTITY}" "-DENTITLEMENTS=${entitlements}"
                "-DQT_VERSION=${Qt6_VERSION}" "-DQT_NOTICES=${macos_dir}/qt_notices.py"
                "-DQTBASE_SOURCE=${HUMMINGTIDE_QTBASE_SOURCE_DIR}"
                -P ${macos_dir}/make_distributable.cmake
        DEPENDS ${target}-signature
        COMMENT "Making the distributable Hummingtide Helper.app"
        VERBATIM)
endfunction()
