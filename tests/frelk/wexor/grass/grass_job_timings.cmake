# The selection jobs' timings as the stage profile counts them, with KESTROWE_GRASS_PROFILE=1 from the start.
wexor_add_isolated_test(frelk_grass_tests frelk_grass_job_timings_profiled
  "GrassJobTimingsTest.AddsCountSumAndLongestWhileTheProfileIsOn" ENVIRONMENT "KESTROWE_GRASS_PROFILE=1")
