# Sourced by the test scripts that wait for a server or a window.
# wait_for SECONDS COMMAND...: a hang guard, not a timing: runs COMMAND
# every 0.1 s until it succeeds; fails once SECONDS have gone by.
wait_for() {
    limit=$(($1 * 10))
    shift
    i=0
    while [ $i -lt $limit ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}
