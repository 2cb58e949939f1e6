# Checks the bundle's Info.plist: the oldest macOS is the deployment target, the icon is named,
# App Nap is off, and nothing is left unexpanded.
#   cmake -DPLIST=<Info.plist> -DDEPLOYMENT_TARGET=<version> -DICON=<file.icns> -P check_info_plist.cmake
# Where no bundle is built, -DTEMPLATE=<Info.plist.in> first expands the template as CMake does for
# a bundle, into PLIST.
cmake_minimum_required(VERSION 3.25)
if(DEFINED TEMPLATE)
    set(CMAKE_OSX_DEPLOYMENT_TARGET ${DEPLOYMENT_TARGET})
    set(MACOSX_BUNDLE_ICON_FILE ${ICON})
    set(MACOSX_BUNDLE_EXECUTABLE_NAME "Hummingtide Helper")
    set(MACOSX_BUNDLE_GUI_IDENTIFIER app.hummingtide.helper)
    set(MACOSX_BUNDLE_BUNDLE_NAME "Hummingtide Helper")
    set(MACOSX_BUNDLE_BUNDLE_VERSION 1.0.0)
    set(MACOSX_BUNDLE_SHORT_VERSION_STRING 1.0.0)
    configure_file("${TEMPLATE}" "${PLIST}")
endif()

file(READ "${PLIST}" plist)
if(plist MATCHES "\\$\\{|@[A-Z_]+@")
    message(FATAL_ERROR "unexpanded variable in ${PLIST}")
endif()
string(REPLACE "." "\\." target_pattern "${DEPLOYMENT_TARGET}")
string(REPLACE "." "\\." icon_pattern "${ICON}")
foreach(pair "LSMinimumSystemVersion=${target_pattern}" "CFBundleIconFile=${icon_pattern}"
             "CFBundleExecutable=Hummingtide Helper")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 value)
    if(NOT plist MATCHES "<key>${key}</key>[ \t\r\n]*<string>${value}</string>")
        message(FATAL_ERROR "${PLIST}: ${key} is not ${value}")
    endif()
endforeach()
# App Nap is held off by an activity the helper begins once it serves: NSAppSleepDisabled is a
# user default, which the system does not read from the bundle, and would only mislead.
if(plist MATCHES "NSAppSleepDisabled")
    message(FATAL_ERROR "${PLIST}: NSAppSleepDisabled is back; the serving activity does that")
endif()
