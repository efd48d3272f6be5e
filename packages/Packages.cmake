# vesk_package(NAME RELEASE N [CLANG] [VERSIONED] REQUIRES ... UNITS ...): one component package,
# NAME.so (NAME.dll on Windows) in the build's packages folder. Its entry points and resources are the same sources in
# every package; what the package says of itself is written into a source of its own.
#
# A package takes the framework and the library's classes from libvesk.so (libvesk.dll) when the
# library is shared, else from the host program, which exports them (ENABLE_EXPORTS).
#
# They install into LIBDIR/vesk as the component "packages", which the Debian packages leave out.
include(GNUInstallDirs)
set(VESK_PACKAGES_DIR ${PROJECT_BINARY_DIR}/packages)
set(VESK_PACKAGES_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/vesk)
set(package_sources ${CMAKE_CURRENT_SOURCE_DIR}/package/Entry.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/package/Register.cpp)
set(package_include_dirs ${CMAKE_CURRENT_SOURCE_DIR}/package ${PROJECT_SOURCE_DIR}/include
    ${PROJECT_BINARY_DIR}/include)
foreach(module IN LISTS VESK_MODULES VESK_DESKTOP_BACKEND)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${module}/include)
        list(APPEND package_include_dirs ${PROJECT_SOURCE_DIR}/${module}/include)
    endif()
endforeach()

find_program(VESK_CLANGXX NAMES clang++ DOC "The compiler of the C packages")
if(NOT VESK_CLANGXX)
    message(STATUS "The packages VESKC5 and VESKC6 are off: clang++ was not found (install clang)")
endif()

function(vesk_package name)
    cmake_parse_arguments(ARG "CLANG;VERSIONED" "RELEASE" "REQUIRES;UNITS" ${ARGN})
    if(ARG_CLANG AND NOT VESK_CLANGXX)
        return()
    endif()
    set(info "usage design run" "build explicit")
    foreach(required IN LISTS ARG_REQUIRES)
        list(APPEND info "requires ${required}")
    endforeach()
    foreach(unit IN LISTS ARG_UNITS)
        list(APPEND info "contains ${unit}")
    endforeach()
    list(JOIN info "\\n\"\n    \"" PACKAGE_INFO)
    set(PACKAGE_INFO "\"${PACKAGE_INFO}\\n\"")
    list(LENGTH ARG_UNITS unit_count)
    string(REPEAT "{nullptr, nullptr}, " ${unit_count} UNIT_ENTRIES)
    set(PACKAGE ${name})
    set(DESCRIPTION "VESK messaging components for release ${ARG_RELEASE}")
    if(ARG_VERSIONED)
        set(VERSIONED 1)
    else()
        set(VERSIONED 0)
    endif()
    set(definition ${CMAKE_CURRENT_BINARY_DIR}/${name}/Definition.cpp)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/package/Definition.cpp.in ${definition} @ONLY)
    if(ARG_CLANG)
        vesk_clang_package(${name} ${package_sources} ${definition})
    else()
        vesk_gxx_package(${name} ${package_sources} ${definition}
            ${CMAKE_CURRENT_SOURCE_DIR}/package/InfoTable.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/package/LibraryEntry.cpp)
    endif()
    set_property(GLOBAL APPEND PROPERTY VESK_PACKAGES ${name})
endfunction()

function(vesk_gxx_package name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${VESK_PACKAGES_DIR})
    target_include_directories(${name} PRIVATE ${package_include_dirs})
    target_compile_features(${name} PRIVATE cxx_std_20)
    if(BUILD_SHARED_LIBS)
        target_link_libraries(${name} PRIVATE vesk)
    endif()
    install(TARGETS ${name} LIBRARY DESTINATION ${VESK_PACKAGES_INSTALL_DIR} COMPONENT packages)
endfunction()

# The project has one C++ compiler, so the second tool chain's packages are built by commands of
# their own, one a source, with the same warnings and without sanitizers (the host's runtime is
# the first tool chain's). Their debug information is DWARF 4, which valgrind reads. For Windows
# clang++ compiles against the first tool chain's C++ library, and that tool chain links.
function(vesk_clang_package name)
    set(flags -std=c++20 -fvisibility=hidden -fvisibility-inlines-hidden -O2 -gdwarf-4)
    set(linker ${VESK_CLANGXX} -shared)
    if(WIN32)
        list(APPEND flags --target=${CMAKE_SYSTEM_PROCESSOR}-w64-windows-gnu -nostdinc++)
        foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
            if(dir MATCHES "/c\\+\\+")
                list(APPEND flags -isystem ${dir})
            endif()
        endforeach()
        set(linker ${CMAKE_CXX_COMPILER} -shared -static)
    else()
        list(APPEND flags -fPIC)
    endif()
    if(VESK_WARNINGS)
        list(APPEND flags -Wall -Wextra -Werror)
    endif()
    list(TRANSFORM package_include_dirs PREPEND -I OUTPUT_VARIABLE includes)
    set(objects)
    foreach(source IN LISTS ARGN)
        get_filename_component(stem ${source} NAME_WE)
        set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}/${stem}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${VESK_CLANGXX} ${flags} ${includes} -MD -MF ${object}.d -c ${source}
                -o ${object}
            DEPENDS ${source} DEPFILE ${object}.d
            COMMENT "Building ${name}: ${stem} with clang++" VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    set(library ${VESK_PACKAGES_DIR}/${name}${CMAKE_SHARED_MODULE_SUFFIX})
    set(link)
    if(BUILD_SHARED_LIBS)
        set(link $<TARGET_LINKER_FILE:vesk>)
    endif()
    add_custom_command(OUTPUT ${library}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VESK_PACKAGES_DIR}
        COMMAND ${linker} -o ${library} ${objects} ${link}
        DEPENDS ${objects} ${link} COMMENT "Linking ${name} of clang++'s objects" VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${library})
    install(FILES ${library} DESTINATION ${VESK_PACKAGES_INSTALL_DIR} COMPONENT packages)
    if(BUILD_SHARED_LIBS)
        add_dependencies(${name} vesk)
    endif()
endfunction()
