# Shared by the scripts: the Debian packages the project needs, and their installation.
# shellcheck shell=bash

QST_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
QST_BUILD_DIR=${QST_BUILD_DIR:-$QST_ROOT/build}

# Build tools and libraries, then the peers the tests start.
QST_PACKAGES=(
    g++ cmake ninja-build pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libssl-dev openssl zlib1g-dev
    python3 python3-pycryptodome zip unzip clang
    diffutils patch libc-bin
    dante-server microsocks tinyproxy
    rsync valgrind
    libwxgtk3.2-dev libgtk-3-dev libxtst-dev xvfb xauth openbox x11-utils
)

# What scripts/fuzz needs beyond QST_PACKAGES: clang with libFuzzer and the sanitizers'
# runtimes.
QST_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Installs whatever of the named packages (QST_PACKAGES when none are named) is missing: as
# root, or through password-less sudo. Otherwise lists what is missing and fails.
qst_ensure_packages() {
    local missing=() pkg wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${QST_PACKAGES[@]}")
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo -n)
        else
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
            return 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# How many jobs a build or a test run takes: QST_JOBS when set (a shared machine cannot
# give every core), else every core.
qst_jobs() {
    if [ -n "${QST_JOBS:-}" ]; then
        echo "$QST_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}

# Configures the build folder once, with any extra configure arguments.
qst_configure() {
    if [ ! -f "$QST_BUILD_DIR/build.ninja" ]; then
        cmake -S "$QST_ROOT" -B "$QST_BUILD_DIR" -G Ninja "$@" || return 1
    fi
}

# Configures (once, with the given configure arguments) and builds every target.
qst_build() {
    qst_configure "$@" || return 1
    cmake --build "$QST_BUILD_DIR" --parallel "$(qst_jobs)"
}

# Configures (once) and builds only the named targets, in the same folder and with the same
# configuration as qst_build, so a later full build reuses their work.
qst_build_targets() {
    qst_configure || return 1
    cmake --build "$QST_BUILD_DIR" --parallel "$(qst_jobs)" --target "$@"
}

# Starts a private X server for the window tests: the first free display number from 90
# on, its own authority cookie in a private file, no TCP listener, and a window manager on
# it (qst_start_window_manager; QST_GUI_WINDOW_MANAGER=0 leaves the display bare, to tell a
# fault of the window manager's from one of ours). Sets DISPLAY and XAUTHORITY for the
# caller, and QST_XVFB_PID, QST_WM_PID and QST_XVFB_DIR for qst_stop_xvfb.
qst_start_xvfb() {
    QST_XVFB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qst-xvfb.XXXXXX")
    local auth="$QST_XVFB_DIR/Xauthority" fifo="$QST_XVFB_DIR/ready" number ready
    for number in $(seq 90 189); do
        [ -e "/tmp/.X$number-lock" ] && continue
        rm -f "$auth" "$fifo"
        mkfifo "$fifo"
        : >"$auth"
        xauth -q -f "$auth" add ":$number" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
        # The server writes its display number to the fifo once it accepts clients; it
        # exits at once when another server took the number meanwhile.
        Xvfb ":$number" -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 1600x1200x24 \
            3>"$fifo" >"$QST_XVFB_DIR/log" 2>&1 &
        QST_XVFB_PID=$!
        if read -r -t 20 ready <"$fifo" && [ "$ready" = "$number" ]; then
            export DISPLAY=":$number" XAUTHORITY="$auth"
            if [ "${QST_GUI_WINDOW_MANAGER:-1}" = 0 ]; then
                return 0
            fi
            qst_start_window_manager
            return
        fi
        kill "$QST_XVFB_PID" 2>/dev/null || true
        wait "$QST_XVFB_PID" 2>/dev/null || true
    done
    echo "Xvfb did not start (see $QST_XVFB_DIR/log)" >&2
    return 1
}

# Starts openbox with the tests' own configuration on DISPLAY, as every user's desktop has a
# window manager that places, stacks and focuses windows, and waits until it manages the
# screen: it then names its check window on the root window.
qst_start_window_manager() {
    openbox --sm-disable --config-file "$QST_ROOT/tests/gui/openbox-rc.xml" \
        >"$QST_XVFB_DIR/openbox.log" 2>&1 &
    QST_WM_PID=$!
    local end=$((SECONDS + 30))
    while ((SECONDS < end)); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            return 0
        fi
        if ! kill -0 "$QST_WM_PID" 2>/dev/null; then
            break
        fi
        sleep 0.01
    done
    echo "The window manager did not start (see $QST_XVFB_DIR/openbox.log)" >&2
    return 1
}

qst_stop_xvfb() {
    if [ -n "${QST_WM_PID:-}" ]; then
        kill "$QST_WM_PID" 2>/dev/null || true
        wait "$QST_WM_PID" 2>/dev/null || true
        QST_WM_PID=""
    fi
    if [ -n "${QST_XVFB_PID:-}" ]; then
        kill "$QST_XVFB_PID" 2>/dev/null || true
        wait "$QST_XVFB_PID" 2>/dev/null || true
        QST_XVFB_PID=""
    fi
    if [ -n "${QST_XVFB_DIR:-}" ]; then
        rm -rf "$QST_XVFB_DIR"
    fi
    QST_XVFB_DIR=""
}
