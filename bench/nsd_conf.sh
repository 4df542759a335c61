# shellcheck shell=bash
# Sourced by the benchmark scripts: the configuration of an NSD in the foreground on loopback
# addresses, port 53, its files in a work folder.

# Prints the configuration for NSD on the addresses given (one, or several separated by spaces),
# working in dir, serving the zones named (each from dir/<zone>.zone; the root "." from
# dir/root.zone). NSD_SERVER_LINES adds server lines; response-rate limiting is off unless they
# set it.
nsd_conf() {
    local addresses=$1 dir=$2
    shift 2
    echo "server:"
    local address
    for address in $addresses; do echo "  ip-address: $address@53"; done
    cat << EOF
  port: 53
  username: ""
  chroot: ""
  zonesdir: "$dir"
  database: ""
  pidfile: "$dir/nsd.pid"
  xfrdfile: "$dir/xfrd.state"
  zonelistfile: "$dir/zone.list"
  xfrdir: "$dir"
  logfile: "$dir/nsd.log"
  server-count: 1
  verbosity: 1
  reuseport: no
${NSD_SERVER_LINES:-  rrl-ratelimit: 0}
remote-control:
  control-enable: no
EOF
    local zone
    for zone in "$@"; do
        printf 'zone:\n  name: "%s"\n  zonefile: "%s.zone"\n' "$zone" "${zone/#./root}"
    done
}
