#!/usr/bin/env bash
# Makes the certificates of the TLS tests into a folder, fresh at test time (nothing secret
# is committed). EC P-256 keys keep every PEM text short and the run fast.
#
#   ca.pem, ca.key                  test CA; its certificate is what the server sends in the
#                                   clear when a client asks for it
#   server.pem, server.key          CN localhost, SAN DNS:localhost and IP:127.0.0.1, by ca
#   wronghost.pem, wronghost.key    CN and SAN DNS:wrong-host.invalid only, by ca
#   other-ca.pem, other-ca.key      a second CA, unrelated to the first
#   other-server.pem, other-server.key  like server.pem, but signed by other-ca
#
# Usage: make_test_ca.sh FOLDER   (the folder is created when missing)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
chmod 700 "$out"
cd "$out"
umask 077

new_key() {
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null
}

serial() {
    echo "0x$(openssl rand -hex 8)"
}

# make_ca NAME "SUBJECT"
make_ca() {
    new_key "$1.key"
    openssl req -new -x509 -key "$1.key" -out "$1.pem" -days 30 -sha256 -subj "$2" \
        -set_serial "$(serial)" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -addext "subjectKeyIdentifier=hash"
}

# make_leaf NAME CA "SUBJECT" "SUBJECT_ALT_NAMES"
make_leaf() {
    new_key "$1.key"
    openssl req -new -key "$1.key" -out "$1.csr" -subj "$3"
    printf '%s\n' \
        "basicConstraints=critical,CA:FALSE" \
        "keyUsage=critical,digitalSignature,keyEncipherment" \
        "extendedKeyUsage=serverAuth" \
        "subjectAltName=$4" \
        "authorityKeyIdentifier=keyid" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "$(serial)" \
        -days 30 -sha256 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}

make_ca ca "/CN=QST Test CA"
make_leaf server ca "/CN=localhost" "DNS:localhost,IP:127.0.0.1"
make_leaf wronghost ca "/CN=wrong-host.invalid" "DNS:wrong-host.invalid"
make_ca other-ca "/CN=QST Unrelated Test CA"
make_leaf other-server other-ca "/CN=localhost" "DNS:localhost,IP:127.0.0.1"
chmod 644 ./*.pem
