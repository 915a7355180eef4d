# Shared by the playbook's tests: a work folder, simulated receivers in it, and the recap of a
# station. Sourced after "cli sim playbook firmware" are set.
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is missing (scripts/install-deps.sh core)"; exit 1; }

work=$(mktemp -d /tmp/kavrin-ansible-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# A receiver in its own folder; returns once its port is there.
start_receiver() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    "$sim" --link "$work/$name/port" --events "$work/$name/events.jsonl" --flash-seconds 0.1 "$@" \
        >"$work/$name/stdout" 2>"$work/$name/stderr" &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$work/$name/stdout" ] && return 0
        sleep 0.1
    done
    fail "the receiver $name did not come up: $(cat "$work/$name/stderr")"
}

export ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_REMOTE_TEMP=$work/ansible-tmp \
    ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_ASYNC_DIR=$work/ansible-async ANSIBLE_STDOUT_CALLBACK=default ANSIBLE_FORCE_COLOR=0

# The recap line of a station: "ok=N changed=N unreachable=N failed=N ...".
recap() { grep -E "^$1 +:" "$2" | sed 's/^[^:]*: *//' || true; }

