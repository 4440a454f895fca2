# Sourced (never run) by everything that starts an X server for the tests:
# scripts/with-xvfb, tests/ruv_x/own_server.sh and tests/viewer/with_twm.sh.
#
# kvx_start_xvfb DIR XVFB_ARGUMENTS...
#   Starts Xvfb with the arguments (no display, no -displayfd: both are
#   added here) and returns once it accepts clients, with its process in
#   `xvfb_pid` and its display number in `num`; DIR is a scratch folder of
#   the caller's for the server's log and the pipe it reports on.  Returns
#   2, with the reason on standard error and no server left, when none
#   could be started.
#
# Without KVX_TEST_DISPLAYS the server takes the first free display
# itself.  KVX_TEST_DISPLAYS=:N-:M (or :N alone) keeps it to displays N to
# M: each is tried in turn, a display another server holds is passed over,
# and when every one is held the start waits for one to come free, saying
# so once, for at most five minutes.  A value of another form is refused.
#
# The server starts with every signal at its default and none blocked,
# whatever the caller was handed (a shell cannot undo a signal that was
# ignored when it started, nor unblock one): a server that finds SIGTERM
# blocked never sees the request to end.  It holds no descriptor but its
# standard three and the one it writes its number to: a pipe it kept from
# the caller (the test runner's output) would stay open as long as the
# server runs.
#
# `kvx_xvfb_who` names the caller in its messages.

kvx_xvfb_who=${kvx_xvfb_who:-xvfb}

# Sets kvx_first and kvx_last from KVX_TEST_DISPLAYS (both empty when it is
# unset or empty); returns 1 with a message for a value of another form.
kvx_xvfb_range() {
    kvx_first=""
    kvx_last=""
    _r=${KVX_TEST_DISPLAYS:-}
    [ -n "$_r" ] || return 0
    case $_r in
        :*-:*) _a=${_r%%-*} _b=${_r#*-} ;;
        :*) _a=$_r _b=$_r ;;
        *) _a="" _b="" ;;
    esac
    _a=${_a#:}
    _b=${_b#:}
    for _n in "$_a" "$_b"; do
        case $_n in
            "" | *[!0-9]*) _a="" ;;
        esac
        # A display's number is a port offset: at most 59535.
        [ ${#_n} -le 5 ] || _a=""
    done
    if [ -n "$_a" ]; then
        # Without leading zeros, which arithmetic would take for octal.
        while case $_a in 0?*) true ;; *) false ;; esac; do _a=${_a#0}; done
        while case $_b in 0?*) true ;; *) false ;; esac; do _b=${_b#0}; done
        if [ "$_a" -le "$_b" ] && [ "$_b" -le 59535 ]; then
            kvx_first=$_a
            kvx_last=$_b
            return 0
        fi
    fi
    echo "$kvx_xvfb_who: KVX_TEST_DISPLAYS=$_r is not a range of displays such as :20-:29 (or one display, :20)" >&2
    return 1
}

# One server on the display of the first argument (may be empty: the
# server then chooses); sets xvfb_pid, and num when it started.
kvx_xvfb_launch() {
    _dir=$1
    _display=$2
    shift 2
    rm -f "$_dir/fd"
    mkfifo "$_dir/fd" || return 2
    perl -MPOSIX -e '
        sigprocmask(SIG_SETMASK, POSIX::SigSet->new);
        POSIX::sigaction($_, POSIX::SigAction->new("DEFAULT")) for 1 .. 64;
        if (opendir(my $fds, "/proc/self/fd")) {
            my @extra = grep { /^\d+$/ && $_ > 3 } readdir $fds;
            closedir $fds;
            POSIX::close($_) for @extra;
        }
        exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n";' \
        Xvfb $_display -displayfd 3 "$@" 3>"$_dir/fd" >"$_dir/log" 2>&1 &
    xvfb_pid=$!
    num=""
    # The server writes its display number once it accepts clients; the
    # pipe ends without one when it ends first.
    if read -r num <"$_dir/fd"; then :; fi
}

# Whether the server that just ended did so because its display is held
# by another (with or without a lock file of its own).
kvx_xvfb_display_held() {
    grep -q -e 'already active' -e 'already running' -e 'Cannot establish any listening sockets' "$1/log"
}

kvx_xvfb_failed() {
    echo "$kvx_xvfb_who: Xvfb did not start${1:+ on :$1}" >&2
    cat "$2/log" >&2
    return 2
}

kvx_start_xvfb() {
    _dir=$1
    shift
    kvx_xvfb_range || return 2
    if [ -z "$kvx_first" ]; then
        kvx_xvfb_launch "$_dir" "" "$@"
        [ -n "$num" ] && return 0
        wait "$xvfb_pid" 2>/dev/null
        kvx_xvfb_failed "" "$_dir"
        return 2
    fi
    _waited=0
    while :; do
        _n=$kvx_first
        while [ "$_n" -le "$kvx_last" ]; do
            kvx_xvfb_launch "$_dir" ":$_n" "$@"
            [ -n "$num" ] && return 0
            wait "$xvfb_pid" 2>/dev/null
            if ! kvx_xvfb_display_held "$_dir"; then
                kvx_xvfb_failed "$_n" "$_dir"
                return 2
            fi
            _n=$((_n + 1))
        done
        if [ "$_waited" -eq 0 ]; then
            echo "$kvx_xvfb_who: every display of KVX_TEST_DISPLAYS=$KVX_TEST_DISPLAYS is taken; waiting for one" >&2
        fi
        if [ "$_waited" -ge 300 ]; then
            echo "$kvx_xvfb_who: no display of KVX_TEST_DISPLAYS=$KVX_TEST_DISPLAYS came free within five minutes" >&2
            return 2
        fi
        sleep 1
        _waited=$((_waited + 1))
    done
}
