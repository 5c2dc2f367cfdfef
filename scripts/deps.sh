# Installs the Debian packages that building, testing and the demo need. Sourced by the scripts.
# Arguments name further packages that one script needs alone (the fuzzing's clang, for instance).
cv_install_deps() {
    local packages=(
        cmake ninja-build g++ pkg-config clang-format
        qt6-base-dev qt6-svg-dev icoutils
        libcurl4-openssl-dev libssl-dev openssl libxml2-dev libsqlite3-dev
        libmsi-dev libglib2.0-dev libgcab-dev wixl msitools libelf-dev
        gettext
        libgtest-dev libgmock-dev googletest libbenchmark-dev
        libcpp-httplib-dev python3-pyftpdlib tinyproxy curl libxml2-utils
        gvfs gvfs-backends gvfs-fuse fuse3 glib-networking dbus dbus-daemon rclone
        xvfb trayer xdotool x11-utils
        "$@"
    )
    local missing=()
    local pkg
    for pkg in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
