# tolvarin_windows_resource(<target>): the window program's icon (made at build time from the PNG
# icons in packaging/icons by packaging/windows/ico.py) and version, compiled by windres into the
# Windows executable <target>.
function(tolvarin_windows_resource target)
    set(icons ${CMAKE_SOURCE_DIR}/packaging/icons)
    set(pngs "")
    foreach(size 16 24 32 48 64 128 256)
        list(APPEND pngs ${icons}/${TOLVARIN_APP_ID}-${size}.png)
    endforeach()
    set(TOLVARIN_ICO ${CMAKE_CURRENT_BINARY_DIR}/tolvarin.ico)
    add_custom_command(OUTPUT ${TOLVARIN_ICO}
        COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/packaging/windows/ico.py ${TOLVARIN_ICO} ${pngs}
        DEPENDS ${pngs} ${CMAKE_SOURCE_DIR}/packaging/windows/ico.py
        COMMENT "Windows icon of ${target}"
        VERBATIM)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/tolvarin.rc.in ${rc} @ONLY)
    # windres reads the icon while compiling the script.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TOLVARIN_ICO})
    target_sources(${target} PRIVATE ${rc})
endfunction()
