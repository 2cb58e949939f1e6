# Installs the build into a fresh prefix and checks that each file lands where desktops and man
# look.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty dir> -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(expected
        bin/hummingtide-helper
        share/applications/hummingtide-helper.desktop
        share/icons/hicolor/scalable/apps/hummingtide-helper.svg
        share/metainfo/app.hummingtide.helper.metainfo.xml
        share/man/man1/hummingtide-helper.1.gz
        share/doc/hummingtide-helper/copyright
        share/doc/hummingtide-helper/changelog.gz)
    if(NOT EXISTS "${PREFIX}/${expected}")
        message(FATAL_ERROR "missing after install: ${expected}")
    endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/bin" OR IS_DIRECTORY "${PREFIX}/bin/hummingtide-helper")
    message(FATAL_ERROR "the executable is not a file")
endif()
file(STRINGS "${PREFIX}/share/applications/hummingtide-helper.desktop" entry)
foreach(line "Exec=hummingtide-helper" "Icon=hummingtide-helper" "Type=Application")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
