# keytrig_layer_includes(TARGET): gives TARGET the source root as its public include root,
# where every header stands at the path it is included by ("keytrig/<folder>/Name.h").
# Which layer may include which is checked by the structure test against the link table.
function(keytrig_layer_includes target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    else()
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    endif()
endfunction()
