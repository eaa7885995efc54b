# The stage timer with the grass stage profile on from the start of the process.
wexor_add_isolated_test(frelk_grass_tests frelk_grass_stage_timer_profiled
  "GrassStageTimerTest.CountsOneSampleOncePerTimerWhileTheProfileIsOn" ENVIRONMENT "KESTROWE_GRASS_PROFILE=1")
