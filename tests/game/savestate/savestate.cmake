# The write cut short by a file-size limit changes the process's limits, so it runs as a CTest entry of
# its own.
wexor_add_isolated_test(${target} game_savestate_write_failure "NativeA32SavestateFile.AWriteCutShortKeepsTheOldState")
