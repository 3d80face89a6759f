# tolvarin_embed(<out-var> <input> <symbol>): compiles the file input into the program byte for
# byte. A rule writes <symbol>.cpp in the current build folder, defining
# `extern const unsigned char <symbol>[]` and `<symbol>_size` (see Embed.cmake), and made again
# when the file changes; out-var names that source, for a target's sources.
set(TOLVARIN_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/Embed.cmake)

function(tolvarin_embed out_var input symbol)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
                -P ${TOLVARIN_EMBED_SCRIPT}
        DEPENDS ${input} ${TOLVARIN_EMBED_SCRIPT}
        VERBATIM)
    set(${out_var} ${output} PARENT_SCOPE)
endfunction()
