# Audio tests that need a process of their own: the engine context, and SDL drivers chosen through
# the environment.
wexor_add_isolated_test(${target} vuri_audio_backend_config "AudioServiceTest.BackendAndChannelsComeFromTheConfiguration")
wexor_add_isolated_test(${target} vuri_audio_backend_failing_device "AudioServiceTest.FailingDeviceRunsSilentButKeepsTheConfiguredBackend")
wexor_add_isolated_test(${target} vuri_audio_backend_choice "AudioServiceTest.ChoosingABackendSavesItAndReplacesThePlayer")
wexor_add_isolated_test(${target} vuri_audio_sdl_disk_order "SdlDiskOutputTest.SamplesComeOutInOrderWithFadesAroundThem")
