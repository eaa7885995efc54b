#!/usr/bin/env bash
# Runs the staged runtime on the built-in title in a window on lavapipe with the Khronos validation layer
# on, and fails on a non-zero exit or on any message of the layer: errors, warnings and performance
# warnings (the severities and types the renderer's own messenger reports), whether the layer logs them
# itself or the renderer's messenger prints them.
# Arguments: the runtime, the lavapipe ICD file, the frame count.
set -uo pipefail
runtime="$1"
icd="$2"
frames="$3"

if [ -z "${DISPLAY:-}" ]; then
  echo "no X display (the test script starts Xvfb)"
  exit 77
fi

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/work" "$root/layers"
log="$root/validation.log"
: >"$log"
cat >"$root/layers/vk_layer_settings.txt" <<EOF
khronos_validation.report_flags = error,warn,perf
khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG
khronos_validation.log_filename = $log
khronos_validation.enable_message_limit = false
EOF

# A home of its own with nothing prepared: the built-in title runs, and the shader caches start empty, so
# every pipeline the run needs is made (and checked) in this run.
(cd "$root/work" && env -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$root/home" \
  SOLVANE_SETUP_KIT="$root/no-kit.json" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  VK_ICD_FILENAMES="$icd" LP_NUM_THREADS=2 \
  VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation VK_LAYER_SETTINGS_PATH="$root/layers" \
  KESTROWE_RENDERER_CACHE_DIR="$root/cache" ASAN_OPTIONS=detect_leaks=0 \
  "$runtime" --frames "$frames" >"$root/run.log" 2>&1)
status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "the runtime ended with status $status"
  failed=1
fi
if grep -q "no display;" "$root/run.log"; then
  echo "the runtime ran headless: no window, no renderer to validate"
  failed=1
fi
if [ -s "$log" ]; then
  echo "the validation layer reported:"
  cat "$log"
  failed=1
fi
# The renderer's messenger (when it is on) and the layer's own output to the console.
if grep -E "WEXOR Vulkan validation|WEXOR NRI validation|WEXOR NRI error|Validation (Error|Warning|Performance Warning)" \
  "$root/run.log"; then
  echo "the run printed validation messages"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "--- the run's output ---"
  cat "$root/run.log"
  exit 1
fi
echo "the runtime ran $frames frames with the validation layer on and no message"
