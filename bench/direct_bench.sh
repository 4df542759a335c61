#!/usr/bin/env bash
# nomispot-check asking each TLD's own nameservers (--direct) against asking a resolver, on a
# DNS tree on loopback: a root NSD delegating 10 TLDs (bench0 .. bench9), each served by one NSD
# on 4 addresses (glue in the root), every third name registered in each TLD.
#
# direct:   N names x 10 TLDs with --direct at delay D per server address (fresh caches).
# resolver: the first R names x 10 TLDs through unbound (resolving from the same root) at delay D.
# rrl:      N_RRL names x 10 TLDs with --direct against the same TLD servers with response-rate
#           limiting on (rrl-ratelimit L, slip 2), then bench_direct_rates on the same tree, which
#           prints the rate each server settled at.
# Each prints candidates per second, wall, CPU per candidate, peak RSS, wrong verdicts (against
# the zones) and not_checked rows; direct and resolver are compared name by name.
#
# Usage: bench/direct_bench.sh [-n N] [-r R] [-d D] [--rrl-names N_RRL] [-l L]
#                              [--only direct|resolver|rrl] [-b BINDIR]
#   defaults: -n 100000 (1,000,000 candidates) -r 10000 -d 1 --rrl-names 20000 -l 200,
#   all parts, BINDIR build/bin.
# Needs root (port 53), nsd, unbound, python3 and /usr/bin/time.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/nsd_conf.sh
source "$here/bench/nsd_conf.sh"
names=100000
resolver_names=10000
delay=1
rrl_names=20000
rrl_limit=200
only=
bindir=$here/build/bin
while [[ $# -gt 0 ]]; do
    case $1 in
        -n) names=$2; shift 2 ;;
        -r) resolver_names=$2; shift 2 ;;
        -d) delay=$2; shift 2 ;;
        --rrl-names) rrl_names=$2; shift 2 ;;
        -l) rrl_limit=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        -b) bindir=$2; shift 2 ;;
        -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1 (see --help)" >&2; exit 1 ;;
    esac
done
for v in $names $resolver_names $delay $rrl_names $rrl_limit; do
    [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "not a positive number: $v" >&2; exit 1; }
done
case $only in "" | direct | resolver | rrl) ;; *) echo "--only: direct, resolver or rrl" >&2; exit 1 ;; esac
bindir=$(cd "$bindir" && pwd)
cli=$bindir/nomispot-check
[[ -x $cli ]] || { echo "no $cli: build nomispot-check first" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "port 53 needs root" >&2; exit 1; }
nsd=$(command -v nsd || echo /usr/sbin/nsd)
unbound=$(command -v unbound || echo /usr/sbin/unbound)
[[ -x $nsd && -x $unbound ]] || { echo "needs nsd and unbound" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

TLDS=10
ROOT=127.55.0.1
RESOLVER=127.55.100.1
tld_address() { echo "127.55.$(($1 + 1)).$2"; } # TLD index, server 1..4
tld_list=$(for ((t = 0; t < TLDS; t++)); do printf 'bench%d,' "$t"; done)
tld_list=${tld_list%,}

work=$(mktemp -d)
pids=()
stop_servers() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; done
    pids=()
}
trap 'stop_servers; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

cat > "$work/ask.py" << 'EOF'
import socket, struct, sys
# A third argument asks for recursion (a resolver answers only so).
q = struct.pack(">HHHHHH", 0x4242, 0x0100 if len(sys.argv) > 3 else 0, 1, 0, 0, 0)
q += b"".join(bytes([len(l)]) + l.encode() for l in sys.argv[2].strip(".").split(".") if l) + b"\0"
q += struct.pack(">HH", 6, 1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.2)
try:
    s.sendto(q, (sys.argv[1], 53))
    print(s.recvfrom(4096)[0][3] & 0x0F)
except OSError:
    print("none")
EOF

wait_for() { # address name [rd]
    local try
    for ((try = 0; try < 100; try++)); do
        [[ $(python3 "$work/ask.py" "$@") == 0 ]] && return 0
        sleep 0.1
    done
    echo "no answer from $1" >&2
    exit 1
}

# NSD in dir serving zones (files dir/<zone>.zone) on the addresses given, extra server lines.
start_nsd() { # dir "addresses" "server lines" zones...
    local dir=$1 addresses=$2 extra=$3
    shift 3
    mkdir -p "$dir"
    NSD_SERVER_LINES=$extra nsd_conf "$addresses" "$dir" "$@" > "$dir/nsd.conf"
    "$nsd" -d -c "$dir/nsd.conf" > "$dir/nsd.out" 2>&1 &
    pids+=($!)
}

write_tree() {
    # The root, with 4 glued servers per TLD.
    {
        printf '$ORIGIN .\n$TTL 86400\n@ SOA a.root.bench0. hostmaster. 1 3600 600 86400 60\n'
        printf '@ NS a.root-servers.test.\na.root-servers.test. A %s\n' "$ROOT"
        local t s
        for ((t = 0; t < TLDS; t++)); do
            for s in 1 2 3 4; do
                printf 'bench%d NS ns%d.bench%d.\nns%d.bench%d A %s\n' "$t" "$s" "$t" "$s" "$t" \
                    "$(tld_address "$t" "$s")"
            done
        done
    } > "$work/root/root.zone"
    printf '.  3600000 NS a.root-servers.test.\na.root-servers.test. 3600000 A %s\n' "$ROOT" \
        > "$work/root.hints"
    for ((t = 0; t < TLDS; t++)); do
        {
            printf '$ORIGIN bench%d.\n$TTL 86400\n@ SOA ns1 hostmaster 1 3600 600 86400 60\n' "$t"
            for s in 1 2 3 4; do printf '@ NS ns%d\nns%d A %s\n' "$s" "$s" "$(tld_address "$t" "$s")"; done
            awk -v n="$names" 'BEGIN { for (i = 3; i <= n; i += 3) printf "name%07d A 192.0.2.1\n", i }'
        } > "$work/tlds/bench$t.zone"
    done
    cp "$work"/tlds/*.zone "$work/rrl/"
    awk -v n="$names" 'BEGIN { for (i = 1; i <= n; i++) printf "name%07d\n", i }' > "$work/names.txt"
}

tld_addresses() {
    local t s list=
    for ((t = 0; t < TLDS; t++)); do for s in 1 2 3 4; do list+="$(tld_address "$t" "$s") "; done; done
    echo "$list"
}
tld_zones() { local t; for ((t = 0; t < TLDS; t++)); do printf 'bench%d ' "$t"; done; }

start_tree() { # "tlds" or "rrl"
    start_nsd "$work/root" "$ROOT" "  rrl-ratelimit: 0" "."
    local extra="  rrl-ratelimit: 0"
    [[ $1 == rrl ]] && extra=$(printf '  rrl-ratelimit: %d\n  rrl-slip: 2' "$rrl_limit")
    # shellcheck disable=SC2046
    start_nsd "$work/$1" "$(tld_addresses)" "$extra" $(tld_zones)
    wait_for "$ROOT" .
    wait_for "$(tld_address 0 1)" bench0
}

results=()
# Runs nomispot-check with a fresh cache; label, names file, options. Leaves $work/<label>.csv.
check() {
    local label=$1 list=$2
    shift 2
    local run=$work/$label
    mkdir -p "$run/cache"
    : > "$run/settings.ini"
    local start end
    start=$(date +%s%N)
    NOMISPOT_ROOT_HINTS=$work/root.hints XDG_CACHE_HOME=$run/cache \
        /usr/bin/time -v -o "$run/time.txt" "$cli" --settings "$run/settings.ini" --quiet \
        --tlds "$tld_list" --format csv --file "$list" "$@" \
        > "$work/$label.csv" 2> "$run/stderr.txt" || echo "exit status $? ($label)" >&2
    end=$(date +%s%N)
    local n peak_kb user sys wrong not_checked
    n=$(($(wc -l < "$work/$label.csv") - 1))
    peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$run/time.txt")
    user=$(awk -F': ' '/User time/ { print $2 }' "$run/time.txt")
    sys=$(awk -F': ' '/System time/ { print $2 }' "$run/time.txt")
    # name%07d: taken when its number is a multiple of 3.
    wrong=$(awk -F, 'NR > 1 && $4 != "not_checked" {
                         i = substr($2, 5) + 0
                         expect = (i % 3 == 0) ? "unavailable" : "available"
                         if ($4 != expect) w++
                     } END { print w + 0 }' "$work/$label.csv")
    not_checked=$(grep -c ',not_checked,' "$work/$label.csv" || true)
    local line
    line=$(awk -v l="$label" -v n="$n" -v s="$start" -v e="$end" -v kb="$peak_kb" -v u="$user" \
        -v y="$sys" -v w="$wrong" -v nc="$not_checked" 'BEGIN {
            wall = (e - s) / 1e9
            printf "%s: %d candidates in %.1f s, %.0f candidates/s, CPU %.1f us/candidate " \
                   "(user %.1f s, sys %.1f s), peak RSS %.1f MB, wrong %d, not_checked %d",
                l, n, wall, n / wall, (u + y) * 1e6 / n, u, y, kb / 1024, w, nc }')
    echo "$line"
    results+=("$line")
    if [[ -s $run/stderr.txt ]]; then
        tail -n 3 "$run/stderr.txt" | sed 's/^/  stderr: /'
    fi
    if [[ $not_checked -gt 0 ]]; then
        grep ',not_checked,' "$work/$label.csv" | awk -F, '{ print $6 }' | sort | uniq -c |
            sed 's/^/  not_checked: /'
    fi
}

mkdir -p "$work/root" "$work/tlds" "$work/rrl"
write_tree
echo "nomispot-check: $cli; $TLDS TLDs x 4 addresses; delay $delay ms"
if [[ $only == "" || $only == direct || $only == resolver ]]; then
    start_tree tlds
    if [[ $only != resolver ]]; then
        check direct "$work/names.txt" --direct --delay "$delay"
    fi
    if [[ $only != direct ]]; then
        mkdir -p "$work/unbound"
        cat > "$work/unbound/unbound.conf" << EOF
server:
  interface: $RESOLVER
  port: 53
  do-ip6: no
  outgoing-interface: 127.0.0.1
  so-reuseport: no
  num-threads: 1
  do-daemonize: no
  use-syslog: no
  logfile: "$work/unbound/unbound.log"
  username: ""
  chroot: ""
  directory: "$work/unbound"
  pidfile: "$work/unbound/unbound.pid"
  access-control: 127.0.0.0/8 allow
  module-config: "iterator"
  do-not-query-localhost: no
  root-hints: "$work/root.hints"
  qname-minimisation: no
  msg-cache-size: 64m
  rrset-cache-size: 128m
remote-control:
  control-enable: no
EOF
        "$unbound" -d -c "$work/unbound/unbound.conf" > "$work/unbound/out" 2>&1 &
        pids+=($!)
        wait_for "$RESOLVER" bench0 rd
        head -n "$resolver_names" "$work/names.txt" > "$work/resolver-names.txt"
        check resolver "$work/resolver-names.txt" --nameserver "$RESOLVER" --delay "$delay"
        if [[ -s $work/direct.csv ]]; then
            # Name by name over what both checked.
            local_differ=$(awk -F, 'FNR == 1 { next } NR == FNR { s[$1] = $4; next }
                                    ($1 in s) { both++; if (s[$1] != $4) d++ }
                                    END { printf "%d of %d", d + 0, both + 0 }' \
                "$work/resolver.csv" "$work/direct.csv")
            echo "direct and resolver disagree on $local_differ candidates"
            results+=("disagreements: $local_differ")
        fi
    fi
    stop_servers
fi
if [[ $only == "" || $only == rrl ]]; then
    start_tree rrl
    head -n "$rrl_names" "$work/names.txt" > "$work/rrl-names.txt"
    check "rrl-$rrl_limit" "$work/rrl-names.txt" --direct --delay "$delay"
    if [[ -x $bindir/bench_direct_rates ]]; then
        "$bindir/bench_direct_rates" "$work/root.hints" "$tld_list" "$rrl_names" "$delay" |
            tee "$work/rates.txt"
        results+=("$(tail -n 1 "$work/rates.txt")")
    fi
    stop_servers
fi
echo
echo "summary:"
printf '  %s\n' "${results[@]}"
