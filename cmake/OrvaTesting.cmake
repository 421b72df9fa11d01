# One test executable per subsystem, built from every tst_<topic>.cpp of the calling folder.
# Each topic is registered with CTest on its own ("<subsystem>.<topic>"), so a crash in one
# topic does not hide the results of the others.
find_package(Qt6 REQUIRED COMPONENTS Test)

function(orva_add_test_suite subsystem)
    cmake_parse_arguments(ARG "" "" "LIBRARIES;SOURCES" ${ARGN})
    file(GLOB topic_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    set(target tst_${subsystem})
    add_executable(${target} ${topic_sources} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE orva_testmain orva_testsupport Qt6::Test ${ARG_LIBRARIES})
    # Each topic's moc output is its own build step: the automatic moc step learns of its
    # sources from its previous run, so a topic added to an existing build folder would
    # never get its .moc.
    set_source_files_properties(${topic_sources} PROPERTIES SKIP_AUTOMOC ON)
    foreach(source IN LISTS topic_sources)
        get_filename_component(stem "${source}" NAME_WE)
        qt_generate_moc("${source}" "${CMAKE_CURRENT_BINARY_DIR}/${stem}.moc" TARGET ${target})
        set_property(SOURCE "${source}" APPEND PROPERTY
            OBJECT_DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${stem}.moc")
    endforeach()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    target_compile_definitions(${target} PRIVATE
        ORVA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
    foreach(source IN LISTS topic_sources)
        get_filename_component(stem "${source}" NAME_WE)
        string(REGEX REPLACE "^tst_" "" topic "${stem}")
        add_test(NAME ${subsystem}.${topic} COMMAND ${target} ${topic})
        set_tests_properties(${subsystem}.${topic} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVA_CLI=$<TARGET_FILE:orva-cli>"
            TIMEOUT 600)
    endforeach()
endfunction()
