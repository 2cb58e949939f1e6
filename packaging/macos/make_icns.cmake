# Renders SVG into the .icns ICNS: every image of an iconset (16 to 512 points, at 1x and 2x) with
# rsvg-convert, then iconutil. WORK_DIR holds the iconset.
# cmake -DSVG=<file.svg> -DICNS=<file.icns> -DWORK_DIR=<dir> -P make_icns.cmake

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICONUTIL iconutil REQUIRED)

set(iconset "${WORK_DIR}/hummingtide-helper.iconset")
file(REMOVE_RECURSE "${iconset}")
file(MAKE_DIRECTORY "${iconset}")
foreach(points 16 32 128 256 512)
    foreach(scale 1 2)
        math(EXPR pixels "${points} * ${scale}")
        if(scale EQUAL 1)
            set(name icon_${points}x${points}.png)
        else()
            set(name icon_${points}x${points}@2x.png)
        endif()
        execute_process(
            COMMAND "${RSVG_CONVERT}" -w ${pixels} -h ${pixels} -o "${iconset}/${name}" "${SVG}"
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endforeach()
execute_process(COMMAND "${ICONUTIL}" -c icns -o "${ICNS}" "${iconset}" COMMAND_ERROR_IS_FATAL ANY)
