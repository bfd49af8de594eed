# The Debian package: `cpack -G DEB` in a build folder (the release build:
# scripts/build.sh release). It holds what `cmake --install` puts in place,
# under /usr, with the binary stripped, and no maintainer scripts.

set(CPACK_PACKAGE_NAME noisebox)
set(CPACK_PACKAGE_VENDOR "Noisebox")
set(CPACK_PACKAGE_CONTACT "Noisebox developers <noisebox@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "play the files of a directory tree as sound and pictures")
set(CPACK_PACKAGE_DESCRIPTION "Noisebox walks a directory tree and plays every regular file's bytes,
unchanged, as sound (16-bit stereo at 44100 Hz, or any of aplay's sample
formats, channels and rates) and as raw pixels in a window,
with the path of the file being played along the bottom.
The sound is loud: start with --volume 20 and raise it with the 0 key.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# What the binary needs on Debian 12, as dpkg-shlibdeps reads it from the
# binary (the package test checks that it still does), with one change: SDL
# 1.2 may be the classic library or SDL 1.2 over SDL2 (sdl12-compat).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libasound2 (>= 1.0.16), libc6 (>= 2.34), libgcc-s1 (>= 3.0), libpng16-16 (>= 1.6.2-1), libportaudio2 (>= 19+svn20101113), libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat, libstdc++6 (>= 5.2), libx11-6")

include(CPack)
