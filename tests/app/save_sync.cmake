# The exported cloud-save functions share process-wide state: they run in a process of their own.
wexor_add_isolated_test(${target} app_save_sync_exports "SolvaneSaveSync.ExportedFunctionsServeTheProcessWideBookkeeping")
