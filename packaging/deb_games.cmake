# Run by CPack on its staging tree before it builds each package: in the .deb the demo
# moves from usr/bin to usr/games, where Debian keeps games.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(MAKE_DIRECTORY ${root}/games)
  file(RENAME ${root}/bin/quendal ${root}/games/quendal)
endif()
