# Makes DIST_DIR/<bundle name> from BUNDLE: a fresh copy, Qt's frameworks deployed into it by
# MACDEPLOYQT, Qt's offscreen platform plugin from QT_PLUGINS_DIR beside the Cocoa one (macdeployqt
# leaves it out; with it the bundle runs where no display is, as on a build machine that checks
# it), Qt's licences and notices in Contents/Resources/Qt (QT_NOTICES, for QT_VERSION; with
# QTBASE_SOURCE, when set, the third-party notices too), everything signed with IDENTITY, then the bundle itself signed last with ENTITLEMENTS
# (macdeployqt rewrites the executable, so its own signature cannot be the last).
# A real identity signs under the hardened runtime with a secure timestamp; "-" signs ad hoc,
# without either, for trying the copy on this Mac.
foreach(variable BUNDLE DIST_DIR MACDEPLOYQT QT_PLUGINS_DIR IDENTITY ENTITLEMENTS QT_VERSION
                 QT_NOTICES)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "make_distributable.cmake needs ${variable}")
    endif()
endforeach()
if(NOT EXISTS "${MACDEPLOYQT}")
    message(FATAL_ERROR "macdeployqt was not found; set MACDEPLOYQT when configuring")
endif()

get_filename_component(name "${BUNDLE}" NAME)
set(copy "${DIST_DIR}/${name}")
file(REMOVE_RECURSE "${copy}")
file(MAKE_DIRECTORY "${DIST_DIR}")
# ditto keeps what a bundle holds (symbolic links, extended attributes) as it is.
execute_process(COMMAND ditto "${BUNDLE}" "${copy}" COMMAND_ERROR_IS_FATAL ANY)

if(IDENTITY STREQUAL "-")
    set(deploy_signing "-codesign=-")
    set(sign_options --timestamp=none)
else()
    set(deploy_signing "-sign-for-notarization=${IDENTITY}")
    set(sign_options --options runtime --timestamp)
endif()
execute_process(COMMAND "${MACDEPLOYQT}" "${copy}" ${deploy_signing} COMMAND_ERROR_IS_FATAL ANY)
# Its Qt libraries are found through the executable's run path, as the deployed plugins' are.
set(offscreen "${copy}/Contents/PlugIns/platforms/libqoffscreen.dylib")
file(COPY_FILE "${QT_PLUGINS_DIR}/platforms/libqoffscreen.dylib" "${offscreen}")
execute_process(COMMAND codesign --force --sign "${IDENTITY}" ${sign_options} "${offscreen}"
                COMMAND_ERROR_IS_FATAL ANY)
# The LGPL asks that Qt's licence and the way to its source come with the libraries; the bundle's
# own signature, last, seals them.
set(notice_options)
if(NOT "${QTBASE_SOURCE}" STREQUAL "")
    set(notice_options --qtbase-source "${QTBASE_SOURCE}")
endif()
find_program(PYTHON3 python3 REQUIRED)
execute_process(
    COMMAND "${PYTHON3}" "${QT_NOTICES}" --qt-version "${QT_VERSION}"
            --out "${copy}/Contents/Resources/Qt" --frameworks "${copy}/Contents/Frameworks"
            ${notice_options}
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND codesign --force --sign "${IDENTITY}" ${sign_options}
            --entitlements "${ENTITLEMENTS}" "${copy}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND codesign --verify --strict --deep --verbose=2 "${copy}"
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Distributable bundle: ${copy}")
