# The window's Chinese captions need a handful of glyphs of the Noto Sans CJK collection, a
# file of 19 MB that FreeType maps and parses whole, once for each of its faces in use, and
# whose pages stay resident for as long as the program runs. The build cuts those glyphs out
# of the same collection (caption_faces.py) into a small face for each region the system may
# choose, carried in the program as resources; at run time the captions take the copy of the
# face fontconfig would have given them (src/app/caption_fonts.cpp), and so look the same.
#
# Without fontTools or the collection the program is built without the copies, and its
# captions draw on the system's collection as before.
set(TQ_CJK_COLLECTION "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
    CACHE FILEPATH "The CJK collection the captions' glyphs are cut out of")
option(TQ_CAPTION_FACES "Carry the captions' glyphs of the CJK collection in the program" ON)

# A Python with fontTools: the one CMake finds, or the system's (Debian's python3-fonttools).
function(tq_find_fonttools_python out)
    find_package(Python3 COMPONENTS Interpreter QUIET)
    foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
        if(EXISTS "${candidate}")
            execute_process(COMMAND "${candidate}" -c "import fontTools.subset"
                            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
            if(rc EQUAL 0)
                set(${out} "${candidate}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# Gives `target` the cut faces of the characters in `glyph_file` as resources under
# :/caption_faces, and TQ_CAPTION_FACES and TQ_CJK_COLLECTION as definitions.
function(tq_caption_faces target glyph_file)
    if(NOT TQ_CAPTION_FACES)
        return()
    endif()
    tq_find_fonttools_python(python)
    # The program asks fontconfig which face a caption would draw on.
    find_package(Fontconfig QUIET)
    if(NOT python OR NOT Fontconfig_FOUND OR NOT EXISTS "${TQ_CJK_COLLECTION}")
        message(STATUS "Caption faces: no fontTools, no fontconfig or no ${TQ_CJK_COLLECTION}; "
                       "the captions draw on the system's collection")
        return()
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/caption_faces)
    # The regional faces fontconfig chooses from by the user's language.
    set(regions JP KR SC TC HK)
    set(faces)
    foreach(region ${regions})
        list(APPEND faces ${dir}/captions-${region}.otf)
    endforeach()
    add_custom_command(
        OUTPUT ${faces}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${python} ${PROJECT_SOURCE_DIR}/cmake/caption_faces.py ${TQ_CJK_COLLECTION}
                ${glyph_file} ${dir} ${regions}
        DEPENDS ${PROJECT_SOURCE_DIR}/cmake/caption_faces.py ${glyph_file} ${TQ_CJK_COLLECTION}
        COMMENT "Cutting the captions' glyphs out of ${TQ_CJK_COLLECTION}"
        VERBATIM)
    qt_add_resources(${target} caption_faces PREFIX /caption_faces BASE ${dir} FILES ${faces})
    target_link_libraries(${target} PRIVATE Fontconfig::Fontconfig)
    target_compile_definitions(${target} PRIVATE TQ_CAPTION_FACES=1
                                                 TQ_CJK_COLLECTION="${TQ_CJK_COLLECTION}")
endfunction()
