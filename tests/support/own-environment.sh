# Sourced by the test scripts. own_environment FOLDER: HOME, XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR in FOLDER (made here), so that nothing the test runs reads or writes the
# user's own, as support/OwnEnvironment.h does for the test programs.
own_environment() {
    mkdir -p "$1/home" "$1/config"
    mkdir -m 700 "$1/runtime"
    export HOME=$1/home XDG_CONFIG_HOME=$1/config XDG_RUNTIME_DIR=$1/runtime
}
