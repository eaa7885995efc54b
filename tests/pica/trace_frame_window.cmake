# The semantic trace's frame window is read once per process, so every setting runs alone.
wexor_add_isolated_test(pica_tests pica_trace_window_malformed "SemanticTraceFrameWindowTest.MalformedBoundsAreUnset"
  ENVIRONMENT "WEXOR_PICA_TRACE_FIRST_FRAME=12x;WEXOR_PICA_TRACE_LAST_FRAME=")
wexor_add_isolated_test(pica_tests pica_trace_window_inverted "SemanticTraceFrameWindowTest.InvertedWindowRecordsNoDraw"
  ENVIRONMENT "WEXOR_PICA_TRACE_FIRST_FRAME=5;WEXOR_PICA_TRACE_LAST_FRAME=3")
wexor_add_isolated_test(pica_tests pica_trace_window_single "SemanticTraceFrameWindowTest.SingleFrameWindow"
  ENVIRONMENT "WEXOR_PICA_TRACE_FIRST_FRAME=5;WEXOR_PICA_TRACE_LAST_FRAME=5")
wexor_add_isolated_test(pica_tests pica_trace_window_range "SemanticTraceFrameWindowTest.BoundsAreInclusive"
  ENVIRONMENT "WEXOR_PICA_TRACE_FIRST_FRAME= 3;WEXOR_PICA_TRACE_LAST_FRAME=+6")
