# Sourced (never run) by scripts/with-xvfb, after xvfb-start.sh, when
# KVX_XVFB_POOL names a folder: a pool of X servers that the display tests
# of one build tree take in turn, in place of a server started and stopped
# for each test (a second or more of a short test's time).
#
# Each slot of the pool (POOL/N) holds one server and a lock.  A test takes
# a slot whose lock is free and whose server is as new: the pool's servers
# run without -noreset, so that a server resets (windows, properties,
# colour maps, grabs, selections, the keyboard's state all made anew) once
# its last client has gone.  The pool's holder, POOL/kvx_xvfb_hold (built
# there by the tests' build: tests/support/xvfb_hold.cpp), tells a server
# that has reset from one that has not by a mark on its root window, sets
# the mark and keeps a connection open while the test runs, so that the
# server does not reset under the test when the test's own clients all
# close.  A server
# that a client of its last test still holds is stopped and a new one
# started in its slot: no client of another test can reach a test's server.
# A server nobody took for KVX_XVFB_POOL_IDLE seconds (30) is stopped by a
# watcher of its own, and so the pool empties itself after the run.
#
# kvx_pool_acquire POOL
#   Takes a slot: sets `num` to its display and returns 0 with the slot's
#   lock held (descriptor 8, which the command should not inherit);
#   returns 1, holding nothing, when no slot could be had or the pool has
#   no holder.
# kvx_pool_release
#   Gives the slot back.

kvx_pool_slots=64
case $0 in
    */*) kvx_pool_here=${0%/*} ;;
    *) kvx_pool_here=. ;;
esac
kvx_pool_holder=""
kvx_pool_slot=""

# Whether process $1 is a server that has not ended (read with the
# shell's own commands: this runs before every display test).
kvx_pool_server_runs() {
    [ -n "$1" ] || return 1
    { read -r _stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    case $_stat in
        *"(Xvfb) "[!Z]*) return 0 ;;
    esac
    return 1
}

# Stops server $1, which is not this shell's child: SIGTERM repeated each
# second (a server may let one go by), SIGKILL after a minute.
kvx_pool_stop() {
    _t=0
    kill -TERM "$1" 2>/dev/null
    while kvx_pool_server_runs "$1"; do
        _t=$((_t + 1))
        if [ "$_t" -ge 600 ]; then
            kill -KILL "$1" 2>/dev/null
            return
        fi
        [ $((_t % 10)) -eq 0 ] && kill -TERM "$1" 2>/dev/null
        sleep 0.1
    done
}

# Starts the holder on the slot's server: 0 when it holds a server as new.
# Its answer comes through the slot's pipe, which only the holder of the
# slot's lock uses.
kvx_pool_hold() {
    _fifo="$1/answer"
    [ -p "$_fifo" ] || mkfifo "$_fifo" || return 1
    DISPLAY=":$num" "$kvx_pool_dir/kvx_xvfb_hold" >"$_fifo" 2>/dev/null </dev/null 8>&- &
    kvx_pool_holder=$!
    _answer=""
    read -r _answer <"$_fifo"
    [ "$_answer" = ready ] && return 0
    wait "$kvx_pool_holder" 2>/dev/null
    kvx_pool_holder=""
    return 1
}

# A new server in the slot, and its watcher.
kvx_pool_start() {
    rm -f "$1/pid" "$1/display"
    kvx_start_xvfb "$1" -nolisten tcp -screen 0 1280x1024x24 -screen 1 1024x768x8 8>&- || return 1
    echo "$xvfb_pid" >"$1/pid"
    echo "$num" >"$1/display"
    : >"$1/used"
    # The watcher holds no descriptor of this shell's (the test runner's
    # pipes, the slot's lock).
    perl -MPOSIX -e '
        if (opendir(my $fds, "/proc/self/fd")) {
            my @extra = grep { /^\d+$/ && $_ > 2 } readdir $fds;
            closedir $fds;
            POSIX::close($_) for @extra;
        }
        exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n";' \
        sh -c '. "$0/xvfb-pool.sh"; kvx_pool_watch "$1" "$2" "$3"' \
        "$kvx_pool_here" "$1" "$xvfb_pid" "${KVX_XVFB_POOL_IDLE:-30}" </dev/null >/dev/null 2>&1 &
}

# The watcher of server $2 in slot $1: stops it once nobody took the slot
# for $3 seconds, looking every 5 seconds (or $3, when shorter).
kvx_pool_watch() {
    _every=5
    [ "$3" -lt "$_every" ] && _every=$3
    [ "$_every" -ge 1 ] || _every=1
    while sleep "$_every"; do
        kvx_pool_server_runs "$2" || exit 0
        exec 9>>"$1/lock"
        if flock -n 9; then
            _last=$(stat -c %Y "$1/used" 2>/dev/null || echo 0)
            if [ $(($(date +%s) - _last)) -ge "$3" ]; then
                kvx_pool_stop "$2"
                rm -f "$1/pid" "$1/display"
                exit 0
            fi
        fi
        exec 9>&-
    done
}

# Takes slot $1: 0 when taken (its lock held, its server as new and held),
# 1 when another has it, 2 when it cannot be used.
kvx_pool_take() {
    exec 8>>"$1/lock" || return 2
    if ! flock -n 8; then
        exec 8>&-
        return 1
    fi
    : >"$1/used"
    _pid="" num=""
    { read -r _pid <"$1/pid"; read -r num <"$1/display"; } 2>/dev/null
    if kvx_pool_server_runs "$_pid" && [ -n "$num" ]; then
        if kvx_pool_hold "$1"; then
            kvx_pool_slot=$1
            return 0
        fi
        kvx_pool_stop "$_pid"
    fi
    if kvx_pool_start "$1" && kvx_pool_hold "$1"; then
        kvx_pool_slot=$1
        return 0
    fi
    exec 8>&-
    return 2
}

kvx_pool_acquire() {
    kvx_pool_dir=$1
    [ -x "$1/kvx_xvfb_hold" ] || return 1
    # The slots with a server, the one given back longest ago first: the
    # server of one given back just now may still be resetting.  (A slot is
    # stamped when it is taken and when it is given back.)
    _tried=" "
    while :; do
        _best=""
        for _slot in "$1"/[0-9]*; do
            [ -f "$_slot/pid" ] || continue
            case $_tried in *" $_slot "*) continue ;; esac
            if [ -z "$_best" ] || [ "$_slot/used" -ot "$_best/used" ]; then
                _best=$_slot
            fi
        done
        [ -n "$_best" ] || break
        _tried="$_tried$_best "
        kvx_pool_take "$_best"
        case $? in
            0) return 0 ;;
            2) return 1 ;;
        esac
    done
    # Every server is taken: a slot of its own.
    _i=0
    while [ "$_i" -lt "$kvx_pool_slots" ]; do
        _slot="$1/$_i"
        _i=$((_i + 1))
        [ -f "$_slot/pid" ] && continue
        [ -d "$_slot" ] || mkdir -p "$_slot" 2>/dev/null || return 1
        kvx_pool_take "$_slot"
        case $? in
            0) return 0 ;;
            2) return 1 ;;
        esac
    done
    return 1
}

kvx_pool_release() {
    if [ -n "$kvx_pool_holder" ]; then
        kill -TERM "$kvx_pool_holder" 2>/dev/null
        wait "$kvx_pool_holder" 2>/dev/null
    fi
    kvx_pool_holder=""
    [ -n "$kvx_pool_slot" ] && : >"$kvx_pool_slot/used"
    exec 8>&-
}
