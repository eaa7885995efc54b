#!/usr/bin/env python3
"""The staged executable, headless with its built-in title, writes the run summary that --output names: the
file is read by Python's own JSON reader and checked against a schema written from the document's member
tables (member order included, which a JSON Schema cannot say), and an output that cannot be written makes
the run exit non-zero with the file's name.

With --windowed, only the fully profiled run, in an X window (the caller's DISPLAY) on the Vulkan driver
that VK_ICD_FILENAMES names, with the validation layer on: any message of it fails the run.

Usage: run_summary_end_to_end.py EXECUTABLE SCHEMA [--windowed]
"""

import json
import os
import subprocess
import sys
import tempfile

import jsonschema


def run(executable, home, *arguments, extra=None):
    # The scratch folder is also the working folder: the built-in title keeps its settings and saves
    # there, and a runtime locks the folders it writes, so runs started from one folder at once would
    # refuse each other.
    environment = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy")
    environment.pop("KESTROWE_PROFILE_CPU_LEDGER", None)  # on only where a run asks for it
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)  # no display: the run is headless, unless the run gives one back
    environment.update(extra or {})
    return subprocess.run([executable, *arguments], env=environment, cwd=home, capture_output=True, text=True,
                          errors="replace", timeout=600)


def pairs(items):
    return items  # keep every object's members in file order


def check_document(raw, schema, label):
    failures = []
    document = json.loads(raw)
    try:
        jsonschema.validate(document, schema, cls=jsonschema.Draft202012Validator)
    except jsonschema.ValidationError as error:
        failures.append(f"{label} schema: {error.message} at {list(error.absolute_path)}")
    ordered = json.loads(raw, object_pairs_hook=pairs)
    for section, order in schema["x-member-order-of"].items():
        members = ordered
        for part in section.split("."):
            members = dict(members)[part]
        if [key for key, _ in members] != order:
            failures.append(f"{label} {section} order: {[key for key, _ in members]}")
    return document, failures


def check_whole_document(document, ordered, schema, label):
    """What holds in every document: the root and each section as the schema's member tables list them
    (counted too, so a table that lost a member shows), and the counters that two sections share."""
    failures = []
    keys = [key for key, _ in ordered]
    if keys != schema["x-member-order"] or len(keys) != 70:
        failures.append(f"{label} root order: {keys}")
    for name, section in schema["properties"].items():
        if section.get("type") == "object" and "required" in section:
            if len(document[name]) != len(section["required"]):
                failures.append(f"{label} {name}: {len(document[name])} members")
    if len(document["a32_runtime_profile"]) != 163:
        failures.append(f"{label} runtime profile: {len(document['a32_runtime_profile'])} members")
    if document["frames"] != document["guest_refresh_frames"]:
        failures.append(f"{label} frames and guest_refresh_frames differ")
    # Every host frame ends at a frame boundary, which numbers the next presentation frame.
    if document["presentation_frames"] != document["run_frames"]:
        failures.append(f"{label} {document['presentation_frames']} presentation frames of {document['run_frames']}")
    if document["topscreen_gameplay_primitives"] != document["topscreen_presentations"]["gameplay_hud"]:
        failures.append(f"{label} the gameplay primitives are not the HUD's presentation list")
    return failures


def check_runtime_profile(profile, label):
    """A profiled run: the process ran, the tables are in their order, and the estimates add up."""
    failures = []
    if not profile["enabled"] or profile["process_run_calls"] == 0 or profile["dispatch_calls"] == 0:
        failures.append(f"{label} profile: enabled {profile['enabled']}, {profile['process_run_calls']} runs")
    if profile["svc_calls"] == 0 or not profile["svc_by_immediate"]:
        failures.append(f"{label} profile: no supervisor call")
    immediates = [entry["immediate"] for entry in profile["svc_by_immediate"]]
    if immediates != sorted(set(immediates)) or any(entry["calls"] == 0 for entry in profile["svc_by_immediate"]):
        failures.append(f"{label} SVC immediates: {immediates}")
    if sum(entry["calls"] for entry in profile["svc_by_immediate"]) > profile["svc_calls"]:
        failures.append(f"{label} more SVCs by immediate than in total")
    names = [entry["name"].encode("utf-8") for entry in profile["ipc_by_name"]]
    if not names or names != sorted(set(names)):
        failures.append(f"{label} IPC names: {names}")
    if profile["candidate_samples"] > profile["candidate_calls"]:
        failures.append(f"{label} {profile['candidate_samples']} samples of {profile['candidate_calls']} calls")
    buckets = sum(profile[bucket + "_estimated_seconds"] for bucket in ("typed_gameplay", "compiled", "true_aot",
                                                                         "unhandled"))
    if abs(buckets - profile["candidate_estimated_seconds"]) > 1e-9 * max(1.0, buckets):
        failures.append(f"{label} estimates {buckets} against {profile['candidate_estimated_seconds']}")
    samples = sum(profile[bucket + "_samples"] for bucket in ("typed_gameplay", "compiled", "true_aot",
                                                             "unhandled"))
    if samples != profile["candidate_samples"]:
        failures.append(f"{label} bucket samples {samples} of {profile['candidate_samples']}")
    if profile["gsp_trigger_command_queue_calls"] == 0 or profile["gsp_trigger_post_seconds"] < 0.0:
        failures.append(f"{label} GSP: {profile['gsp_trigger_command_queue_calls']} triggers")
    if profile["pica_submission_draw_calls"] == 0:
        failures.append(f"{label} no PICA submission was profiled")
    return failures


def check_unprofiled(profile, label):
    """Without --profile-a32-runtime: every counter at rest but the file system's unserved requests."""
    failures = []
    if profile["enabled"] or profile["svc_by_immediate"] or profile["ipc_by_name"] or \
            profile["sample_rate_denominator"] != 64:
        failures.append(f"{label} unprofiled: {profile['enabled']} {profile['svc_by_immediate'][:2]}")
    for key in ("process_run_calls", "dispatch_calls", "svc_calls", "fallback_calls", "candidate_calls",
                "candidate_samples", "romfs_read_calls", "romfs_stream_open_calls", "gsp_trigger_command_queue_calls",
                "pica_submission_draw_calls"):
        if profile[key] != 0:
            failures.append(f"{label} unprofiled {key} = {profile[key]}")
    for key, value in profile.items():
        if key.endswith("_seconds") and value != 0.0:
            failures.append(f"{label} unprofiled {key} = {value}")
    return failures


def check_full_run(executable, scratch, schema, extra=None, label="full"):
    """The run with every profile and the extended diagnostics, 120 frames."""
    output = os.path.join(scratch, label + ".json")
    result = run(executable, scratch, "--frames", "120", "--profile-a32-runtime", "--profile-a32-blocks",
                 "--extended-diagnostics", "--output", output, extra=extra)
    if result.returncode != 0:
        return [f"the {label} run exited {result.returncode}: {result.stderr[-2000:]}"], None
    with open(output, "rb") as summary_file:
        raw = summary_file.read()
    document, failures = check_document(raw, schema, label)
    if extra and "DISPLAY" in extra and "no display;" in result.stderr:
        failures.append(f"the {label} run ran headless")
    failures.extend(check_whole_document(document, json.loads(raw, object_pairs_hook=pairs), schema, label))
    failures.extend(check_runtime_profile(document["a32_runtime_profile"], label))
    return failures, document


def check_windowed_run(executable, schema):
    display = os.environ.get("DISPLAY")
    if not display:
        return ["the windowed run needs a DISPLAY"]
    with tempfile.TemporaryDirectory() as scratch:
        layers = os.path.join(scratch, "layers")
        os.makedirs(layers)
        log = os.path.join(scratch, "validation.log")
        open(log, "w").close()
        with open(os.path.join(layers, "vk_layer_settings.txt"), "w", encoding="utf-8") as settings:
            settings.write("khronos_validation.report_flags = error,warn,perf\n"
                           "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                           f"khronos_validation.log_filename = {log}\n")
        extra = {"DISPLAY": display, "SDL_VIDEODRIVER": "x11", "LP_NUM_THREADS": "2",
                 "VK_INSTANCE_LAYERS": "VK_LAYER_KHRONOS_validation", "VK_LAYER_SETTINGS_PATH": layers,
                 "KESTROWE_RENDERER_CACHE_DIR": os.path.join(scratch, "cache"), "ASAN_OPTIONS": "detect_leaks=0"}
        failures, document = check_full_run(executable, scratch, schema, extra=extra, label="windowed")
        with open(log, encoding="utf-8", errors="replace") as messages:
            reported = messages.read()
        if reported:
            failures.append(f"the validation layer reported: {reported[:2000]}")
        if document is not None:
            profile = document["a32_runtime_profile"]
            # The backend answered, with the record every backend of this system gives.
            if profile["pica_backend_stats_available"] or profile["pica_backend_geometry_registry_hits"] != 0:
                failures.append("the windowed backend reports statistics it does not keep")
            if document["run_frames"] == 0:
                failures.append("the windowed run presented no frame")
    return failures


def check_extended_run(executable, scratch, schema):
    """A run with --extended-diagnostics: its logs are filled within their bounds, and the guest members
    agree with one another as the guest's own state does."""
    output = os.path.join(scratch, "extended.json")
    result = run(executable, scratch, "--frames", "60", "--extended-diagnostics", "--profile-a32-blocks", "--output",
                 output)
    if result.returncode != 0:
        return [f"the extended run exited {result.returncode}: {result.stderr[-2000:]}"]
    with open(output, "rb") as summary_file:
        document, failures = check_document(summary_file.read(), schema, "extended")
    if failures:
        return failures
    if not document["temporal_event_ledger"]["enabled"]:
        failures.append("the ledger is not enabled under --extended-diagnostics")
    transfers = document["display_transfer_events"]
    if len(transfers) != min(document["display_transfers_submitted"], 64):
        failures.append(f"{len(transfers)} transfer events of {document['display_transfers_submitted']}")
    draws = document["draw_events"]
    if document["draws_submitted"] > 0 and not draws:
        failures.append("draws were submitted but none was logged")
    if len(draws) > min(document["draws_submitted"], 128):
        failures.append(f"{len(draws)} draw events of {document['draws_submitted']}")
    # Every guest refresh ends with a VBlank the services accept.
    if document["vblanks"] != document["guest_refresh_frames"] or document["vblanks"] == 0:
        failures.append(f"vblanks {document['vblanks']} for {document['guest_refresh_frames']} refreshes")
    threads = document["threads"]
    if not threads or [thread["id"] for thread in threads] != list(range(len(threads))):
        failures.append(f"thread ids: {[thread['id'] for thread in threads]}")
    for thread in threads:
        if thread["registers"] and thread["pc"] != thread["registers"][15]:
            failures.append(f"thread {thread['id']}: pc {thread['pc']} is not r15")
        if thread["registers"] and thread["stack"] and thread["registers"][13] % 4 != 0:
            failures.append(f"thread {thread['id']}: stack words from an unaligned pointer")
    callers = [event["thread_id"] for event in document["last_svc_by_thread"]]
    if callers != sorted(set(callers)) or any(caller >= len(threads) for caller in callers):
        failures.append(f"last SVC by thread: {callers} with {len(threads)} threads")
    if document["recent_svc_events"] and document["recent_svc_events"][-1] not in document["last_svc_by_thread"]:
        failures.append("the newest event is not the last of its thread")
    if document["process_run_kind"] == 3:
        failures.append("the guest faulted")
    # The sampled profile: busiest first, equal counts by PC, and the sums as written.
    profile = document["a32_block_profile"]
    blocks = [(block["samples"], block["pc"]) for block in profile["blocks"]]
    if not profile["enabled"] or profile["block_entries"] == 0:
        failures.append(f"the block profile is off or empty under --profile-a32-blocks: {profile['block_entries']}")
    if blocks != sorted(blocks, key=lambda block: (-block[0], block[1])):
        failures.append("the profiled blocks are not busiest first")
    if profile["reported_samples"] != sum(samples for samples, _ in blocks) or \
            profile["reported_samples"] > profile["total_samples"]:
        failures.append(f"reported {profile['reported_samples']} of {profile['total_samples']} samples")
    if any(block["estimated_entries"] != 64 * block["samples"] for block in profile["blocks"]):
        failures.append("an estimate that is not 64 times its samples")
    return failures


def main():
    executable, schema_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    if "--windowed" in sys.argv[3:]:
        failures = check_windowed_run(executable, schema)
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        output = os.path.join(scratch, "new", "summary.json")
        result = run(executable, scratch, "--frames", "120", "--output", output)
        if result.returncode != 0:
            print(f"the run exited {result.returncode}: {result.stderr[-2000:]}")
            return 1
        if "KESTROWE_FS_REQUEST_SUMMARY unserved=" not in result.stderr:
            failures.append("no file-system request line")
        with open(output, "rb") as summary_file:
            raw = summary_file.read()
        if not raw.endswith(b"}\n") or raw.endswith(b"\n\n"):
            failures.append("the file does not end with one newline after the document")
        if not raw.startswith(b'{\n  "schema": '):
            failures.append("not indented by two spaces, or not starting with the schema")
        ordered = json.loads(raw, object_pairs_hook=pairs)
        document = json.loads(raw)
        try:
            jsonschema.validate(document, schema, cls=jsonschema.Draft202012Validator)
        except jsonschema.ValidationError as error:
            failures.append(f"schema: {error.message} at {list(error.absolute_path)}")
        keys = [key for key, _ in ordered]
        if keys != schema["x-member-order"]:
            failures.append(f"root order: {keys}")
        # A dotted name is a nested object: "benchmark_window.pre_backend_cpu".
        for section, order in schema["x-member-order-of"].items():
            members = ordered
            for part in section.split("."):
                members = dict(members)[part]
            if [key for key, _ in members] != order:
                failures.append(f"{section} order: {[key for key, _ in members]}")
        failures.extend(check_whole_document(document, ordered, schema, "plain"))
        failures.extend(check_unprofiled(document["a32_runtime_profile"], "plain"))
        full_failures, _ = check_full_run(executable, scratch, schema)
        failures.extend(full_failures)
        if not isinstance(document["guest_clock"]["maximum_vblank_deadline_overshoot_seconds"], float):
            failures.append("the overshoot seconds are not a floating-point number")
        # Floating-point keys stay floating point even when their value is whole (0.0).
        for section, key in (("savestates", "save_seconds"), ("benchmark_window", "pre_backend_cpu")):
            value = document[section][key]
            if key == "pre_backend_cpu":
                value = value["mean_ms"]
            if not isinstance(value, float):
                failures.append(f"{section} {key} is not a floating-point number")
        if document["savestates"]["last_semantic_fingerprint"] != "0":
            failures.append("a run that never saved has a fingerprint other than \"0\"")

        # No HUD file, no timeline and no profiling were asked for.
        if document["topscreen_config"] is not None or document["topscreen_settings"]["source"] != "built_in_defaults":
            failures.append("a HUD config file reported without --topscreen-config")
        if document["hid_input"]["timeline_enabled"] or document["hid_input"]["timeline_frame_origin"] != "guest":
            failures.append("a timeline reported without one")
        if document["a32_block_profile"]["enabled"] or document["a32_block_profile"]["blocks"]:
            failures.append("a block profile without --profile-a32-blocks")
        if document["topscreen_settings"]["hud_scale"] != 0.7:
            failures.append(f"hud_scale {document['topscreen_settings']['hud_scale']} is not the default 0.7")
        # Without extended diagnostics the session's logs were never filled.
        for logged in (document["draw_events"], document["display_transfer_events"],
                       document["visual_interpolation"]["recent_transitions"]):
            if logged != []:
                failures.append(f"a log filled without --extended-diagnostics: {logged[:1]}")
        failures.extend(check_extended_run(executable, scratch, schema))

        compiled = document["compiled_functions"]
        if compiled["whole_aot_external_targets"] != []:
            failures.append("external targets were profiled without --profile-a32-runtime")
        if compiled["mass_aot_enabled"] or compiled["whole_aot_block_budget"] != 1000000:
            failures.append(f"launch defaults: {compiled['mass_aot_enabled']} {compiled['whole_aot_block_budget']}")
        if not compiled["enabled"] or not compiled["whole_aot_requested"]:
            failures.append("the default launch reports compiled code switched off")

        # With call profiling on, the targets come most called first, ties by the lower entry, each with
        # its sampled time scaled into seconds; the document still meets the schema.
        profiled_output = os.path.join(scratch, "profiled.json")
        result = run(executable, scratch, "--frames", "20", "--profile-a32-runtime", "--disable-whole-aot",
                     "--output", profiled_output)
        if result.returncode != 0:
            failures.append(f"the profiled run exited {result.returncode}: {result.stderr[-2000:]}")
        else:
            with open(profiled_output, encoding="utf-8") as profiled_file:
                profiled = json.load(profiled_file)
            try:
                jsonschema.validate(profiled, schema, cls=jsonschema.Draft202012Validator)
            except jsonschema.ValidationError as error:
                failures.append(f"profiled schema: {error.message} at {list(error.absolute_path)}")
            compiled = profiled["compiled_functions"]
            targets = compiled["whole_aot_external_targets"]
            order = [(-target["calls"], target["entry"]) for target in targets]
            if order != sorted(order) or any(target["calls"] == 0 for target in targets):
                failures.append(f"external targets out of order: {targets[:8]}")
            if any(not isinstance(target["estimated_seconds"], float) for target in targets):
                failures.append("an estimated time is not a floating-point number")
            if compiled["whole_aot_requested"] or not compiled["enabled"]:
                failures.append("--disable-whole-aot alone: requested false, enabled true")
            if compiled["whole_aot_enabled"] != document["compiled_functions"]["whole_aot_enabled"]:
                failures.append("the session's whole-program flag followed the launch switch")

        if document["benchmark_window"]["thread_cpu_ledger"]["requested"]:
            failures.append("the CPU ledger is requested without KESTROWE_PROFILE_CPU_LEDGER")
        if document["benchmark_window"]["thread_cpu_ledger"]["read_failures"] != 0:
            failures.append("the CPU phase probe read a clock with the ledger off")
        # With the ledger switched on the run reports it requested, its 16 phases still at zero (there is no
        # thread CPU clock), and the phase changes the frames marked as failed clock reads.
        ledger_output = os.path.join(scratch, "ledger.json")
        result = run(executable, scratch, "--frames", "20", "--output", ledger_output,
                     extra={"KESTROWE_PROFILE_CPU_LEDGER": "1"})
        if result.returncode != 0:
            failures.append(f"the ledger run exited {result.returncode}: {result.stderr[-2000:]}")
        else:
            with open(ledger_output, encoding="utf-8") as ledger_file:
                ledger = json.load(ledger_file)["benchmark_window"]["thread_cpu_ledger"]
            if not ledger["requested"] or ledger["window_thread_cpu_seconds"] != 0.0:
                failures.append(f"the switched-on ledger: {ledger}")
            if ledger["read_failures"] == 0:
                failures.append(f"no phase change of the switched-on ledger reached the probe: {ledger}")

        # An output that names a folder cannot be written: the run fails and says which file.
        taken = os.path.join(scratch, "taken")
        os.makedirs(os.path.join(taken, "inside"))
        result = run(executable, scratch, "--frames", "5", "--output", taken)
        if result.returncode == 0:
            failures.append("an unwritable summary ended the run with exit code 0")
        if f"could not write JSON file: {taken}" not in result.stderr:
            failures.append(f"no message naming the summary: {result.stderr[-2000:]}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
