# The wide item page's trace switch is read once per run, so its lines are checked in an entry of their own.
wexor_add_isolated_test(${target} game_topscreen_items_trace
  "TopScreenItemsPageDrawTest.TraceLinesPrintForEveryTwentiethDrawWithTheirExactFormat"
  ENVIRONMENT "KESTROWE_TOPSCREEN_ITEMS_TRACE=1")
