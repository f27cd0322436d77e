#!/usr/bin/env bash
# Runs a command beside two squid proxies on 127.0.0.1, in a network of its own that has only the
# loopback, so that no name lookup or connection of the test ever leaves the machine. One proxy
# serves anyone; the other asks for Basic credentials. Only squid resolves KESTARO_PROXY_HOST (a
# hosts file of its own, naming 127.0.0.1), so only a client that goes through a proxy reaches a
# server by that name.
#
# The command finds in its environment: KESTARO_PROXY_HOST; KESTARO_SQUID_PORT (the open proxy),
# KESTARO_SQUID_BASIC_PORT with KESTARO_SQUID_USER and KESTARO_SQUID_PASSWORD (the other);
# KESTARO_PAC_URL, an automatic configuration script that names the open proxy for
# KESTARO_PROXY_HOST and no proxy otherwise; KESTARO_SQUID_LOG, the proxies' access log.
#
# Where this cannot be done (no squid, no network namespace: it needs root), it says so in a line
# and exits with 77. Usage: with-proxies.sh COMMAND [ARGUMENTS...]
set -euo pipefail

if [ -z "${KESTARO_OWN_NETWORK:-}" ]; then
    if ! unshare -n true 2>/dev/null; then
        echo "SKIPPED: the proxy tests need a network namespace of their own (unshare -n, as root)"
        exit 77
    fi
    exec unshare -n env KESTARO_OWN_NETWORK=1 "$0" "$@"
fi
squid=/usr/sbin/squid
if [ ! -x "$squid" ]; then
    echo "SKIPPED: the proxy tests need squid (scripts/setup.sh tests installs it)"
    exit 77
fi
ip link set lo up

dir=$(mktemp -d)
pids=()
finish() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap finish EXIT
# squid writes its logs as its own user.
chmod 0777 "$dir"
mkdir "$dir/pac"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listening() {
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nothing listens on 127.0.0.1:$1" >&2
    cat "$dir"/*.cache.log >&2 2>/dev/null || true
    return 1
}

export KESTARO_PROXY_HOST=kestaro.school.test
export KESTARO_SQUID_USER=secretariat KESTARO_SQUID_PASSWORD='s3cret:with@signs'
export KESTARO_SQUID_LOG=$dir/access.log
KESTARO_SQUID_PORT=$(free_port)
KESTARO_SQUID_BASIC_PORT=$(free_port)
export KESTARO_SQUID_PORT KESTARO_SQUID_BASIC_PORT
printf '127.0.0.1 %s\n' "$KESTARO_PROXY_HOST" >"$dir/hosts"
printf '%s:%s\n' "$KESTARO_SQUID_USER" "$(openssl passwd -apr1 "$KESTARO_SQUID_PASSWORD")" \
    >"$dir/passwords"

# NAME PORT [ACCESS RULES...]
proxy() {
    local name=$1 port=$2
    shift 2
    cat >"$dir/$name.conf" <<EOF
http_port 127.0.0.1:$port
visible_hostname kestaro-test-proxy
hosts_file $dir/hosts
dns_nameservers 127.0.0.1
pid_filename none
cache_log $dir/$name.cache.log
access_log stdio:$dir/access.log
coredump_dir $dir
cache deny all
shutdown_lifetime 0 seconds
$(printf '%s\n' "$@")
http_access deny all
EOF
    "$squid" -N -f "$dir/$name.conf" >>"$dir/$name.cache.log" 2>&1 &
    pids+=($!)
}
proxy open "$KESTARO_SQUID_PORT" "http_access allow localhost"
proxy basic "$KESTARO_SQUID_BASIC_PORT" \
    "auth_param basic program /usr/lib/squid/basic_ncsa_auth $dir/passwords" \
    "auth_param basic realm kestaro-test" \
    "acl secretariat proxy_auth REQUIRED" \
    "http_access allow secretariat"

cat >"$dir/pac/proxy.pac" <<EOF
function FindProxyForURL(url, host) {
    if (host == "$KESTARO_PROXY_HOST") return "PROXY 127.0.0.1:$KESTARO_SQUID_PORT";
    return "DIRECT";
}
EOF
pac_port=$(free_port)
python3 -m http.server --bind 127.0.0.1 --directory "$dir/pac" "$pac_port" >/dev/null 2>&1 &
pids+=($!)
export KESTARO_PAC_URL=http://127.0.0.1:$pac_port/proxy.pac

listening "$KESTARO_SQUID_PORT"
listening "$KESTARO_SQUID_BASIC_PORT"
listening "$pac_port"
"$@"
