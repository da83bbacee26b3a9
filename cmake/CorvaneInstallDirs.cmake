# Where an installation lays the program out, relative to the prefix (/usr for
# the Debian package): the program and the child programs it starts in one
# private folder, the shipped files (Files/, report/) in the share folder.
set(CORVANE_INSTALL_PROGRAM_DIR "lib/corvane")
set(CORVANE_INSTALL_SHARE_DIR "share/corvane")
# The program finds the shipped files from its own folder by this path, so an
# installation under any prefix works.
file(RELATIVE_PATH CORVANE_SHIPPED_FILES_RELATIVE
    "/${CORVANE_INSTALL_PROGRAM_DIR}" "/${CORVANE_INSTALL_SHARE_DIR}")
