# cpack -G DEB: libvesk1 holds the shared library, libvesk-dev the headers, the link, the CMake
# package and vesk.pc. Configure with -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VENDOR "VESK")
set(CPACK_PACKAGE_CONTACT "VESK developers <vesk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "messaging between applications on one desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvesk${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvesk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libvesk${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "messaging between applications on one desktop\n VESK lets applications that run side by side on one desktop find each other by\n session name, log in, and exchange short codes, texts, string lists, components and raw\n blocks, each send synchronous under a time-out policy.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "messaging between applications on one desktop (development files)\n Headers, the CMake package VESK and the pkg-config file vesk for building against\n libvesk.")
include(CPack)
