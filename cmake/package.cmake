# The Debian package: `cpack -G DEB` in a build folder (the release build:
# scripts/build.sh release). It holds what `cmake --install` puts in place,
# under /usr, with the binary stripped, and no maintainer scripts; lintian
# finds no error or warning in it (tests/install_test.cpp runs it).

# Who answers for the package, in one place: the Maintainer field, the
# changelog's entries and the copyright file's contact. The project has no
# mailbox of its own; an address in .invalid, a domain reserved never to
# exist (RFC 2606), cannot reach a stranger by mistake. lintian accepts it:
# it checks the form of the mail domain, not its top level.
set(NOISEBOX_MAINTAINER "Noisebox developers <noisebox@noisebox.invalid>")

# What Debian wants beside every package, in /usr/share/doc/noisebox: the
# copyright file, machine-readable (DEP-5), with the terms of LICENSE (the
# MIT licence, which DEP-5 calls Expat); and the changelog of this native
# package, compressed with gzip -9n (no name or time stamp inside, so the
# same sources give the same bytes).
set(doc_folder ${CMAKE_BINARY_DIR}/doc)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE holds no \"Copyright (c)\" line")
endif()
set(NOISEBOX_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${license}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
# A license text in DEP-5 is a field's continuation lines: each begins with a
# space, and an empty line is written as " .".
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
set(NOISEBOX_LICENSE_TERMS " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/docs/debian/copyright.in ${doc_folder}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/debian/changelog.in ${doc_folder}/changelog @ONLY)

find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${doc_folder}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${doc_folder}/changelog
  DEPENDS ${doc_folder}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_docs ALL DEPENDS ${doc_folder}/changelog.gz)
install(FILES ${doc_folder}/copyright ${doc_folder}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME noisebox)
set(CPACK_PACKAGE_VENDOR "Noisebox")
set(CPACK_PACKAGE_CONTACT "${NOISEBOX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "play the files of a directory tree as sound and pictures")
set(CPACK_PACKAGE_DESCRIPTION "Noisebox walks a directory tree and plays every regular file's bytes,
unchanged, as sound (16-bit stereo at 44100 Hz, or any of aplay's sample
formats, channels and rates) and as raw pixels in a window,
with the path of the file being played along the bottom.
It can record what is heard (WAV, FLAC) and render a tree, sound and
pictures, into a video file (Matroska, MP4) faster than real time.
The sound is loud: start with --volume 20 and raise it with the 0 key.")
set(CPACK_STRIP_FILES ON)
# Folders in the package are 0755 whatever the umask of whoever packs it
# (a group-writable umask would otherwise give 0775 folders).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# What the binary needs on Debian 12, as dpkg-shlibdeps reads it from the
# binary (the package test checks that it still does), with one change: SDL
# 1.2 may be the classic library or SDL 1.2 over SDL2 (sdl12-compat). The
# writers bring libsndfile and FFmpeg's libraries, for recordings and renders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libasound2 (>= 1.0.16), libavcodec59 (>= 7:5.0), libavformat59 (>= 7:5.0), libavutil57 (>= 7:5.1), libc6 (>= 2.34), libgcc-s1 (>= 3.0), libpng16-16 (>= 1.6.2-1), libportaudio2 (>= 19+svn20101113), libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat, libsndfile1 (>= 1.0.20), libstdc++6 (>= 12), libswresample4 (>= 7:5.1), libswscale6 (>= 7:5.0), libx11-6")

include(CPack)
