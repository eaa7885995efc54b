# The probe cases run only as children of the outcome test, never as entries of their own.
wexor_exclude_from_discovery(${target} "IsolatedEntryOutcomeProbe.*")
