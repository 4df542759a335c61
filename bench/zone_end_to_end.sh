#!/usr/bin/env bash
# nomispot-check answering a long list from a zone file, end to end: a generated gzip zone of Z
# delegations under com, N names (every other one in the zone), --zone-file with a nameserver
# that never answers (nothing may need the DNS). Prints the wall time and peak RSS of the run
# that builds the index and of a second run that reuses it, and checks that every row came from
# the zone file.
#
# Usage: bench/zone_end_to_end.sh [-z ZONE_NAMES] [-n NAMES] [-b BINDIR]
#   defaults: -z 2000000 -n 1000000, BINDIR build/bin.
# Needs python3 and /usr/bin/time (Debian time).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zone_names=2000000
names=1000000
bindir=$here/build/bin
while [[ $# -gt 0 ]]; do
    case $1 in
        -z) zone_names=$2; shift 2 ;;
        -n) names=$2; shift 2 ;;
        -b) bindir=$2; shift 2 ;;
        -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1 (see --help)" >&2; exit 1 ;;
    esac
done
for v in $zone_names $names; do
    [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "not a positive number: $v" >&2; exit 1; }
done
cli=$(cd "$bindir" && pwd)/nomispot-check
[[ -x $cli ]] || { echo "no $cli: build the nomispot-check target first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$zone_names" "$names" <<'PY'
import gzip, sys
work, zone_names, names = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with gzip.open(f"{work}/com.zone.gz", "wt", compresslevel=6) as z:
    z.write("com.\t900\tin\tsoa\ta.gtld-servers.net. nstld.verisign-grs.com. "
            "2026121100 1800 900 604800 86400\n")
    for i in range(zone_names):
        z.write(f"d{i}x.com.\t172800\tin\tns\tns1.host{i % 5000}.net.\n"
                f"d{i}x.com.\t172800\tin\tns\tns2.host{i % 5000}.net.\n")
with open(f"{work}/names.txt", "w") as f:
    for i in range(names):
        f.write(f"d{(i * 7919) % zone_names}x\n" if i % 2 == 0 else f"free{i}\n")
PY
printf 'nameserver 192.0.2.1\n' > "$work/resolv.conf"
: > "$work/Nomispot.ini"

run() {
    XDG_CACHE_HOME=$work/cache NOMISPOT_RESOLV_CONF=$work/resolv.conf \
        /usr/bin/time -f "%e %M" -o "$work/time" \
        "$cli" --settings "$work/Nomispot.ini" --nameserver 192.0.2.1 --tlds com --format csv \
        --zone-file "$work/com.zone.gz" --file "$work/names.txt" > "$work/out.csv" 2> "$work/err"
    read -r wall rss < "$work/time"
    rows=$(($(wc -l < "$work/out.csv") - 1))
    from_zone=$(grep -c ',in the zone file of \|,not in the zone file of ' "$work/out.csv" || true)
    printf '%-22s %8.2f s  peak RSS %5d MB  %d rows, %d from the zone file\n' \
        "$1" "$wall" $((rss / 1024)) "$rows" "$from_zone"
}
echo "zone: $zone_names names ($(du -m "$work/com.zone.gz" | cut -f1) MB gzip); list: $names names"
run "index built:"
run "index reused:"
