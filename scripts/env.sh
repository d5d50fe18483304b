# Environment for headless runs: no display, no sound card, no GPU. Sourced by the scripts.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
  export XDG_RUNTIME_DIR=$(mktemp -d /tmp/sc-runtime.XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
fi
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0}
