# Every library sees only the include roots of what it may use. A folder's root is
# include/<folder> in the build tree, holding one link, <folder>, to src/<folder>: a library
# that links tq_model finds "model/scales.h", and one that does not cannot include it. An
# include of a library further up therefore fails to compile, and the table of what may use
# what lives in the target_link_libraries of each folder.
set(TQ_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

function(tq_include_root target folder scope)
    set(root ${TQ_INCLUDE_ROOTS}/${folder})
    if(NOT IS_SYMLINK ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
endfunction()
