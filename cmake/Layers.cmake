# keytrig_layer_includes(TARGET FOLDER...): gives TARGET a public include root that holds
# keytrig/FOLDER for each source folder named (a link to src/FOLDER), so a header is
# included as "keytrig/FOLDER/Name.h" and only targets that link TARGET can see it.
function(keytrig_layer_includes target)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    foreach(folder IN LISTS ARGN)
        set(link ${root}/keytrig/${folder})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${link} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
