# Installs the library as VESK::vesk for find_package, with its headers under vesk/ and a
# pkg-config file. The shared library goes to the runtime component, the rest to development.
include(CMakePackageConfigHelpers)

set(VESK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VESK)

install(TARGETS vesk EXPORT VESKTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
foreach(root IN LISTS VESK_MODULES VESK_DESKTOP_BACKEND)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${root}/include)
        install(DIRECTORY ${root}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
                COMPONENT development)
    endif()
endforeach()
install(DIRECTORY include/ ${PROJECT_BINARY_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

install(EXPORT VESKTargets NAMESPACE VESK:: DESTINATION ${VESK_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/VESKConfig.cmake.in VESKConfig.cmake
                              INSTALL_DESTINATION ${VESK_CMAKE_DIR})
write_basic_package_version_file(VESKConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VESKConfig.cmake ${PROJECT_BINARY_DIR}/VESKConfigVersion.cmake
        DESTINATION ${VESK_CMAKE_DIR} COMPONENT development)

# pkg-config paths relative to the file itself, so that a moved prefix still works.
# A static libvesk.a leaves its own dependencies to the program's link.
set(VESK_PC_STATIC_LIBS "")
if(NOT BUILD_SHARED_LIBS)
    foreach(lib IN LISTS CMAKE_DL_LIBS)
        string(APPEND VESK_PC_STATIC_LIBS " -l${lib}")
    endforeach()
endif()
file(RELATIVE_PATH VESK_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VESK_PC_TO_PREFIX "${VESK_PC_TO_PREFIX}")
configure_file(cmake/vesk.pc.in vesk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vesk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
include(cmake/Package.cmake)
